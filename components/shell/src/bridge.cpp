// qv/shell/bridge.cpp - routing of page messages, command calls and events.
#include "bridge.hpp"

#include <exception>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "page_link.hpp"
#include "page_messages.hpp"
#include "qv/log/log.hpp"

namespace qv::shell {
namespace {

// Routes three kinds of traffic: back-end events to listeners and pages, page events to pages, and
// page command calls through the main queue to the dispatcher and back as replies. Incoming page
// messages enter at `page_message`, and everything sent to all pages leaves through
// `deliver_to_pages`. Pages are held weakly, so whoever opened a page owns its link. Listeners and
// sinks run with neither mutex held, which lets them call back into the bridge.
constexpr log::Target kLog{"shell"};

// Shared by back-end and page events, so both obey the same rules. The payload is only checked for
// being JSON and is not kept in parsed form; either error carries just the event name.
std::expected<void, Error> check_event(std::string_view name, std::string_view payload_json) {
  if (!is_valid_event_name(name)) {
    return std::unexpected(Error{Code::InvalidEventName, std::string(name)});
  }
  if (!nlohmann::json::accept(payload_json)) {
    return std::unexpected(Error{Code::InvalidJson, std::string(name)});
  }
  return {};
}

}  // namespace

Bridge::Bridge(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}

void Bridge::set_dispatcher(CommandDispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }

ListenerId Bridge::listen(std::string name, EventListener listener) {
  std::lock_guard lock(listeners_mutex_);
  // Identifiers count up from 1 and are not reused. As the map is ordered by them, `emit` calls
  // matching listeners in the order they were registered.
  const ListenerId id = next_listener_++;
  listeners_.emplace(id, std::make_pair(std::move(name), std::move(listener)));
  return id;
}

void Bridge::unlisten(ListenerId id) {
  // Declared before the lock so that it is destroyed after the unlock. Whatever the listener
  // captured may call the bridge while it is destroyed, and the mutex is not recursive.
  EventListener dropped;
  std::lock_guard lock(listeners_mutex_);
  if (auto it = listeners_.find(id); it != listeners_.end()) {
    dropped = std::move(it->second.second);
    listeners_.erase(it);
  }
}

std::expected<void, Error> Bridge::emit(std::string_view name, std::string_view payload_json) {
  if (auto checked = check_event(name, payload_json); !checked) {
    return checked;
  }
  // Works on copies, so a listener may call `listen`, `unlisten` or `emit` itself. A listener
  // removed while this runs can still receive the current event.
  std::vector<EventListener> matching;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, entry] : listeners_) {
      if (entry.first == name) {
        matching.push_back(entry.second);
      }
    }
  }
  for (const EventListener& listener : matching) {
    // One listener's exception is logged and keeps neither the later listeners nor the pages from
    // getting the event.
    try {
      listener(payload_json);
    } catch (const std::exception& e) {
      kLog.error("shell.listener_failed", {{"event", name}, {"error", e.what()}});
    }
  }
  deliver_to_pages(event_message(name, payload_json));
  return {};
}

std::shared_ptr<PageChannel> Bridge::open_page(std::string window_label, PageSink sink) {
  // The link gets only a weak pointer to the bridge, so an open page does not keep the bridge
  // alive. The bridge must itself be owned by a `shared_ptr` for this pointer to be usable.
  auto link = std::make_shared<PageLink>(weak_from_this(), std::move(window_label), std::move(sink));
  std::lock_guard lock(pages_mutex_);
  std::erase_if(pages_, [](const std::weak_ptr<PageLink>& page) { return page.expired(); });
  pages_.push_back(link);
  return link;
}

void Bridge::page_message(const std::shared_ptr<PageLink>& from, std::string_view message) {
  auto read = read_page_message(message);
  if (!read) {
    kLog.warn("shell.page_message_invalid", {{"error", read.error().error.message()}});
    // When the identifier could still be read from a bad message, the waiting call is answered
    // with a failure; without one there is nothing to answer, and the message is only logged.
    if (read.error().id) {
      from->deliver(reply_message(*read.error().id, false, shell_error_json(read.error().error)));
    }
    return;
  }
  if (auto* call = std::get_if<InvokeMessage>(&*read)) {
    invoke(from, call->id, std::move(call->cmd), std::move(call->args_json));
    return;
  }
  // `std::get` throws for any other alternative, so a new message kind needs its own branch above.
  const auto& event = std::get<EmitMessage>(*read);
  if (auto checked = check_event(event.event, event.payload_json); !checked) {
    kLog.warn("shell.page_emit_refused", {{"error", checked.error().message()}});
    return;
  }
  deliver_to_pages(event_message(event.event, event.payload_json));
}

void Bridge::invoke(const std::shared_ptr<PageLink>& from, std::uint64_t id, std::string cmd, std::string args_json) {
  // Holds the page weakly: an answer that arrives after the page has gone is dropped, and a
  // pending call does not prolong the page's life.
  CommandCall::Reply reply = [page = std::weak_ptr<PageLink>(from), id](bool ok, std::string json) {
    if (const std::shared_ptr<PageLink> link = page.lock()) {
      link->deliver(reply_message(id, ok, json));
    }
  };
  CommandCall call(std::move(cmd), std::move(args_json), from->window_label(), std::move(reply));
  // The task keeps the bridge alive until it has run on the main thread.
  queue_->post([self = shared_from_this(), call = std::move(call)]() mutable {
    const bool taken = self->dispatcher_ && self->dispatcher_(call);
    // With no dispatcher set, `taken` is false and the call is rejected as unknown. The `answered`
    // test prevents a second reply when the dispatcher answered but returned false.
    if (!taken && !call.answered()) {
      call.reject(shell_error_json(Error{Code::UnknownCommand, "`" + call.name() + "`"}));
    }
  });
}

void Bridge::deliver_to_pages(std::string_view message) {
  // The strong pointers keep each link alive through its delivery, after the lock is released.
  std::vector<std::shared_ptr<PageLink>> live;
  {
    std::lock_guard lock(pages_mutex_);
    std::erase_if(pages_, [](const std::weak_ptr<PageLink>& page) { return page.expired(); });
    for (const auto& page : pages_) {
      if (auto link = page.lock()) {
        live.push_back(std::move(link));
      }
    }
  }
  for (const auto& link : live) {
    link->deliver(message);
  }
}

}  // namespace qv::shell
