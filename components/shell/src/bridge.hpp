// qv/shell/bridge.hpp - commands and events between the back end and the pages.
//
// The bridge keeps the back end's event listeners and the linked pages. A back-end event goes to
// its listeners (on the emitting thread) and to every page; a page's event goes to every page
// only. A page's command call is handed to the dispatcher on the main thread, and its answer goes
// back to the page that asked.
//
// Lives on: any thread. The listener list and the page list are each behind a mutex held only to
// copy them; listeners and sinks are called outside it. The dispatcher is set before the main
// loop starts and called on the main thread only.
// Errors: qv::shell::Error (Code::InvalidEventName, Code::InvalidJson).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "main_queue.hpp"
#include "qv/shell/command_call.hpp"
#include "qv/shell/page_channel.hpp"
#include "qv/shell/shell_host.hpp"

namespace qv::shell {

class PageLink;

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  explicit Bridge(std::shared_ptr<MainQueue> queue);

  void set_dispatcher(CommandDispatcher dispatcher);

  [[nodiscard]] ListenerId listen(std::string name, EventListener listener);
  void unlisten(ListenerId id);

  // An event of the back end: to its listeners and to every page.
  [[nodiscard]] std::expected<void, Error> emit(std::string_view name, std::string_view payload_json);

  [[nodiscard]] std::shared_ptr<PageChannel> open_page(std::string window_label, PageSink sink);

  // Called by a page link with one message from its page.
  void page_message(const std::shared_ptr<PageLink>& from, std::string_view message);

 private:
  void invoke(const std::shared_ptr<PageLink>& from, std::uint64_t id, std::string cmd, std::string args_json);
  void deliver_to_pages(std::string_view message);

  const std::shared_ptr<MainQueue> queue_;
  CommandDispatcher dispatcher_;

  std::mutex listeners_mutex_;  // guards the two fields below
  std::map<ListenerId, std::pair<std::string, EventListener>> listeners_;
  ListenerId next_listener_ = 1;

  std::mutex pages_mutex_;  // guards the page list
  std::vector<std::weak_ptr<PageLink>> pages_;
};

}  // namespace qv::shell
