// ws_session.cpp - one events WebSocket: start, replay, the main loop, the reader, the writer and
// the live-start worker.
#include "ws_session.hpp"

#include <atomic>
#include <chrono>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "qv/async/notify.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/select.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/live_start.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "serial_write_socket.hpp"
#include "upgrade_stream_impl.hpp"
#include "ws_text_frame.hpp"

namespace qv::local_api {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Ws = websocket::stream<SerialWriteSocket>;

constexpr log::Target kLog{"local_api"};
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

struct OutText {
  std::string text;
};
// An "event" message: the entry's text, shared by every session of the game.
struct OutEvent {
  SharedEntry entry;
};
struct OutClose {
  std::uint16_t code = 1000;
  std::string reason;
};
using Outgoing = std::variant<OutText, OutEvent, OutClose>;

struct Incoming {
  enum class Kind : std::uint8_t { Text, End, TooBig };
  Kind kind = Kind::End;
  std::string text;
};

// The socket and what the session's three tasks share about it.
struct Shared {
  explicit Shared(asio::ip::tcp::socket socket) : ws(std::move(socket)) {}
  Ws ws;
  std::atomic<std::size_t> pending{0};  // event messages queued and not yet written
  async::Notify writer_done;
  async::Notify reader_done;
};

// The most messages the writer takes from its queue for one write, and the size of the buffer it
// keeps for the next one.
constexpr std::size_t kWriteBatchItems = 64;
constexpr std::size_t kKeptWireBytes = 1 << 20;

// Takes everything queued (up to a batch) and sends it in one write: a message that finds the
// socket free goes out at once; while the game reads slowly, what queues up meanwhile leaves
// together. The close goes through Beast, after every message queued before it.
asio::awaitable<void> write_loop(std::shared_ptr<Shared> shared, async::QueueReceiver<Outgoing> items) {
  std::vector<Outgoing> batch;
  batch.reserve(kWriteBatchItems);
  std::string wire;
  for (bool closing = false; !closing;) {
    std::optional<Outgoing> first = co_await items.recv();
    if (!first) break;
    batch.push_back(std::move(*first));
    items.try_recv_into(batch, kWriteBatchItems - 1);
    std::size_t events = 0;
    std::optional<OutClose> close;
    wire.clear();
    for (Outgoing& item : batch) {
      if (auto* closed = std::get_if<OutClose>(&item)) {
        close = std::move(*closed);
        break;
      }
      const auto* event = std::get_if<OutEvent>(&item);
      append_text_frame(wire, event != nullptr ? event->entry->message : std::get<OutText>(item).text);
      if (event != nullptr) ++events;
    }
    batch.clear();
    beast::error_code error;
    asio::const_buffer rest = asio::buffer(wire);
    if (rest.size() != 0 && !shared->ws.is_open()) {
      error = websocket::error::closed;  // nothing follows a close frame, Beast's own included
    } else if (rest.size() != 0 && !shared->ws.next_layer().write_at_once(rest, error)) {
      auto [waited, written] = co_await shared->ws.next_layer().async_write_some(rest, kAsTuple);
      error = waited;
    }
    shared->pending -= events;
    if (wire.capacity() > kKeptWireBytes) wire = std::string();
    if (error) break;
    if (close) {
      websocket::close_reason reason;
      reason.code = close->code;
      reason.reason = close->reason;
      static_cast<void>(co_await shared->ws.async_close(reason, kAsTuple));
      closing = true;
    }
  }
  items.close();
  shared->writer_done.notify();
}

// The size limit is the reader's own, not Beast's: Beast would answer an oversized message with a
// close frame without a reason and drop the connection before the session's close could go out.
// The reader stops at the first byte past the limit and leaves the rest of the message to the close.
asio::awaitable<void> read_loop(std::shared_ptr<Shared> shared, async::QueueSender<Incoming> out) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, read] = co_await shared->ws.async_read_some(buffer, kWsMaxMessageBytes + 1 - buffer.size(), kAsTuple);
    const bool too_big = !error && buffer.size() > kWsMaxMessageBytes;
    if (error || too_big) {
      Incoming end{too_big ? Incoming::Kind::TooBig : Incoming::Kind::End, {}};
      co_await out.send(std::move(end));
      break;
    }
    if (!shared->ws.is_message_done()) continue;
    const bool text = shared->ws.got_text();
    std::string message = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    if (!text) continue;
    Incoming incoming{Incoming::Kind::Text, std::move(message)};
    if (!co_await out.send(std::move(incoming))) break;
  }
  shared->reader_done.notify();
}

// The session's one deadline (the next ping, or the answer to the last one), watched by a task of
// its own: a deadline raced in every wait of the main loop would arm and cancel a timer, and
// unwind the cancelled sleep, for every message. The deadline only ever moves later; `due` fires
// once it is reached, and the session checks the clock before it acts on it.
struct SessionDeadline {
  std::int64_t mono_ms = 0;
  bool ended = false;
  async::Notify due;
  async::Notify moved;  // the deadline moved, or the session ended
};

// Runs on the session's strand until the session ends.
asio::awaitable<void> deadline_loop(std::shared_ptr<SessionDeadline> deadline, std::shared_ptr<async::Clock> clock) {
  while (!deadline->ended) {
    const std::int64_t at = deadline->mono_ms;
    const auto woke = co_await async::select(deadline->moved, async::Deadline{*clock, at});
    if (woke.index() == 1 && !deadline->ended) {
      deadline->due.notify();
      co_await deadline->moved.wait();  // until the session has handled it
    }
  }
}

json::Value request_id_value(const std::optional<std::string>& request_id) {
  return request_id ? json::Value(*request_id) : json::Value(nullptr);
}

asio::awaitable<void> live_start_loop(LocalApiState& state, Resolution resolution, async::QueueSender<Outgoing> out,
                                      async::QueueReceiver<std::optional<std::string>> requests) {
  for (;;) {
    std::optional<std::optional<std::string>> request_id = co_await requests.recv();
    if (!request_id) break;
    std::string via = "ws";
    const LiveStartOutcome outcome = co_await request_live_start(state, resolution, std::move(via));
    if (auto error = live_start_error(outcome)) {
      json::Value body = error_object(*error);
      body["details"]["request_id"] = request_id_value(*request_id);
      static_cast<void>(out.try_send(OutText{ws_message_text("error", std::move(body))}));
    } else {
      static_cast<void>(
          out.try_send(OutText{ws_message_text("live.start.accepted", live_start_body(outcome, *request_id))}));
    }
  }
}

// A "ts" that is an integer within the signed 64-bit range.
std::optional<std::int64_t> ts_of(const json::Value& data) {
  if (!data.is_object()) return std::nullopt;
  const auto ts = data.find("ts");
  if (ts == data.end() || !ts->is_number_integer()) return std::nullopt;
  if (ts->is_number_unsigned() && ts->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return ts->get<std::int64_t>();
}

class Session {
 public:
  Session(std::shared_ptr<WsContext> context, std::shared_ptr<Shared> shared,
          async::QueueSender<Outgoing> out, async::QueueSender<std::optional<std::string>> live_starts)
      : context_(std::move(context)), shared_(std::move(shared)), out_(std::move(out)),
        live_starts_(std::move(live_starts)), clock_(*context_->state.ports.clock) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    deadline_->ended = true;
    deadline_->moved.notify();
  }

  asio::awaitable<void> run(async::QueueReceiver<Incoming>& incoming);

 private:
  struct Ping {
    std::int64_t ts = 0;
    std::int64_t deadline_mono_ms = 0;
  };

  void close(std::uint16_t code, std::string reason) {
    if (!close_) close_ = OutClose{code, std::move(reason)};
  }
  void queue(std::string text) {
    if (out_.try_send(OutText{std::move(text)}) != async::TrySend::Sent) close(1008, "too_slow");
  }
  void send_event(const SharedEntry& entry);
  [[nodiscard]] bool wanted(const std::string& type) const;
  [[nodiscard]] json::Value hello(std::uint64_t start, bool reset, std::int64_t config_version) const;

  void on(const async::BroadcastItem<SharedEntry>& item);
  void on(const async::BroadcastItem<HubMessage>& item);
  void on(const std::optional<Incoming>& item);
  void on(const async::Notified&);
  void on_deadline();
  // Hands the deadline of the current state (a pong awaited, else the next ping) to the watcher.
  void keep_deadline();
  void on_text(const std::string& text);

  std::shared_ptr<WsContext> context_;
  std::shared_ptr<Shared> shared_;
  async::QueueSender<Outgoing> out_;
  async::QueueSender<std::optional<std::string>> live_starts_;
  async::Clock& clock_;
  std::uint64_t last_delivered_ = 0;
  std::optional<Ping> ping_;
  std::int64_t next_ping_mono_ms_ = 0;
  std::optional<OutClose> close_;
  bool ended_ = false;
  std::shared_ptr<SessionDeadline> deadline_ = std::make_shared<SessionDeadline>();
};

bool Session::wanted(const std::string& type) const {
  for (const auto kind : context_->types) {
    if (tiktok_decoder::as_str(kind) == type) return true;
  }
  return false;
}

void Session::send_event(const SharedEntry& entry) {
  if (!wanted(entry->type)) return;
  if (shared_->pending.fetch_add(1) >= kWsMaxPendingEvents) {
    --shared_->pending;
    close(1008, "too_slow");
    return;
  }
  const std::int64_t epoch = context_->entry->feed().epoch();
  entry->message_once.run([&entry, epoch] {
    entry->message = ws_event_text(format_cursor(epoch, entry->sequence), game_copy_text(*entry));
  });
  if (out_.try_send(OutEvent{entry}) != async::TrySend::Sent) {
    --shared_->pending;
    close(1008, "too_slow");
  }
}

json::Value Session::hello(std::uint64_t start, bool reset, std::int64_t config_version) const {
  const LocalApiState& state = context_->state;
  const Resolution& resolution = context_->resolution;
  json::Value live = nullptr;
  if (state.ports.live) {
    if (const auto current = state.ports.live->current_live()) {
      live = json::Value{{"live_id", current->live_id.to_string()},
                         {"observer", current->observer},
                         {"started_at", text::format_utc_millis(current->started_at_ms)},
                         {"unique_id", current->unique_id}};
    }
  }
  json::Value types = json::Value::array();
  for (const auto kind : context_->types) types.push_back(tiktok_decoder::as_str(kind));
  // The game's settings as the controls hold them now; a missing or old copy is fetched again.
  GameSettings settings;
  if (const std::shared_ptr<SettingsSource> source = state.settings_source.get()) {
    source->refresh_if_stale(resolution.game_id);
    if (auto current = source->settings(resolution.game_id)) settings = std::move(*current);
  }
  json::Value settings_version = settings.settings_version ? json::Value(*settings.settings_version) : json::Value();
  return json::Value{{"agent_version", state.agent_version},
                     {"api", "local/v1"},
                     {"config_version", config_version},
                     {"cursor", format_cursor(context_->entry->feed().epoch(), start)},
                     {"game_id", resolution.game_id.to_string()},
                     {"game_name", resolution.name},
                     {"live", std::move(live)},
                     {"platform", as_str(resolution.platform)},
                     {"reset", reset},
                     {"server_time", text::format_utc_millis(clock_.now_ms())},
                     {"settings", std::move(settings.settings)},
                     {"settings_version", std::move(settings_version)},
                     {"types", std::move(types)}};
}

void Session::on(const async::BroadcastItem<SharedEntry>& item) {
  if (const auto* entry = std::get_if<SharedEntry>(&item)) {
    if ((*entry)->sequence <= last_delivered_) return;
    last_delivered_ = (*entry)->sequence;
    send_event(*entry);
    return;
  }
  if (std::holds_alternative<async::Lagged>(item)) {
    close(1008, "too_slow");
    return;
  }
  close(1001, "going_away");
}

void Session::on(const async::BroadcastItem<HubMessage>& item) {
  if (std::holds_alternative<async::Closed>(item)) {
    close(1001, "going_away");
    return;
  }
  const auto* message = std::get_if<HubMessage>(&item);
  if (message == nullptr) return;  // lagged: skipped
  const text::Uuid& game_id = context_->resolution.game_id;
  if (std::holds_alternative<hub::Shutdown>(*message)) {
    close(1001, "going_away");
  } else if (const auto* revoked = std::get_if<hub::KeyRevoked>(message)) {
    if (revoked->key_sha256 != context_->key_sha256) return;
    queue(ws_message_text("error", revoked->error));
    close(4401, "key_invalid");
  } else if (const auto* changed = std::get_if<hub::ConfigChanged>(message)) {
    if (changed->game_id == game_id) queue(ws_message_text("config.changed", {{"config_version", changed->config_version}}));
  } else if (const auto* forwarded = std::get_if<hub::GameMessage>(message)) {
    if (forwarded->game_id == game_id) queue(forwarded->text);
  }
}

void Session::on(const std::optional<Incoming>& item) {
  if (!item || item->kind == Incoming::Kind::End) {
    ended_ = true;
    return;
  }
  if (item->kind == Incoming::Kind::TooBig) {
    close(1009, "message_too_big");
    return;
  }
  on_text(item->text);
}

void Session::on_text(const std::string& text) {
  const auto parsed = json::read_text<json::Value>(text);
  if (!parsed || !parsed->is_object()) return;
  const auto type = parsed->find("type");
  if (type == parsed->end() || !type->is_string()) return;
  const auto data_member = parsed->find("data");
  const json::Value data = data_member == parsed->end() ? json::Value(nullptr) : *data_member;
  const std::string& name = type->get_ref<const std::string&>();
  if (name == "ping") {
    if (const auto ts = ts_of(data)) queue(ws_message_text("pong", {{"ts", *ts}}));
  } else if (name == "pong") {
    if (const auto ts = ts_of(data); ts && ping_ && *ts == ping_->ts) ping_.reset();
  } else if (name == "live.start.request") {
    const json::Value* id = nullptr;
    if (data.is_object()) {
      const auto found = data.find("request_id");
      if (found != data.end()) id = &*found;
    }
    static_cast<void>(live_starts_.try_send(request_id_of(id)));
  }
}

void Session::keep_deadline() {
  const std::int64_t wanted = ping_ ? ping_->deadline_mono_ms : next_ping_mono_ms_;
  if (wanted == deadline_->mono_ms) return;
  deadline_->mono_ms = wanted;
  deadline_->moved.notify();
}

void Session::on(const async::Notified&) {
  if (clock_.mono_ms() >= deadline_->mono_ms) on_deadline();
}

void Session::on_deadline() {
  if (ping_) {
    close(4408, "pong_timeout");
    return;
  }
  const std::int64_t ts = clock_.now_ms();
  queue(ws_message_text("ping", {{"ts", ts}}));
  ping_ = Ping{ts, clock_.mono_ms() + kWsPongTimeoutMs};
  next_ping_mono_ms_ = clock_.mono_ms() + kWsPingIntervalMs;
}

asio::awaitable<void> Session::run(async::QueueReceiver<Incoming>& incoming) {
  GameFeed& feed = context_->entry->feed();
  const auto [oldest, newest] = feed.bounds();
  std::uint64_t start = newest;
  bool reset = false;
  if (const auto& cursor = context_->cursor) {
    const bool resumable = cursor->epoch_ms == feed.epoch() && cursor->sequence <= newest &&
                           (cursor->sequence == UINT64_MAX || cursor->sequence + 1 >= oldest);
    if (resumable) {
      start = cursor->sequence;
    } else {
      reset = true;
    }
  }
  // Subscribed before the feed is read, so no event falls between the replay and the live part.
  async::BroadcastReceiver<SharedEntry> live = feed.subscribe();
  async::BroadcastReceiver<HubMessage> hub_rx = context_->state.hub.subscribe();
  std::int64_t config_version = context_->resolution.config_version;
  if (const std::shared_ptr<ConfigPort>& configs = context_->state.ports.configs) {
    if (const auto cached = configs->get(context_->resolution.game_id)) config_version = cached->config_version;
  }
  next_ping_mono_ms_ = clock_.mono_ms() + kWsPingIntervalMs;
  deadline_->mono_ms = next_ping_mono_ms_;
  asio::co_spawn(co_await asio::this_coro::executor, deadline_loop(deadline_, context_->state.ports.clock),
                 asio::detached);
  queue(ws_message_text("hello", hello(start, reset, config_version)));
  last_delivered_ = start;
  for (const SharedEntry& entry : feed.entries_after(start)) {
    last_delivered_ = entry->sequence;
    send_event(entry);
    if (close_) break;
  }

  const auto handle = [this](const auto& item) { on(item); };
  for (unsigned pass = 0; !close_ && !ended_; ++pass) {
    keep_deadline();
    async::Notify& due = deadline_->due;
    // The first source wins ties, so the order turns on every pass: none of them starves.
    switch (pass % 4) {
      case 0: std::visit(handle, co_await async::select(live, hub_rx, incoming, due)); break;
      case 1: std::visit(handle, co_await async::select(hub_rx, incoming, live, due)); break;
      case 2: std::visit(handle, co_await async::select(incoming, live, hub_rx, due)); break;
      default: std::visit(handle, co_await async::select(live, incoming, hub_rx, due)); break;
    }
  }
  if (close_) {
    kLog.info("local_api.ws.closed", {{"game_id", context_->resolution.game_id.to_string()},
                                      {"code", std::uint64_t{close_->code}},
                                      {"reason", close_->reason}});
    if (out_.try_send(*close_) != async::TrySend::Sent) {
      beast::error_code ignored;
      shared_->ws.next_layer().next_layer().close(ignored);
    }
  }
}

}  // namespace

asio::awaitable<void> run_ws_session(UpgradeStream upgraded, std::shared_ptr<WsContext> context) {
  auto& inside = upgraded.impl();
  auto shared = std::make_shared<Shared>(inside.stream.release_socket());
  // The writer gathers what is queued into one write of its own, so the kernel need not hold
  // small segments back for it.
  beast::error_code no_delay_error;
  shared->ws.next_layer().next_layer().set_option(asio::ip::tcp::no_delay(true), no_delay_error);
  shared->ws.read_message_max(0);  // no limit of Beast's: the reader applies kWsMaxMessageBytes
  shared->ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(30), websocket::stream_base::none(), false});
  auto [accepted] = co_await shared->ws.async_accept(inside.request, kAsTuple);
  if (accepted) co_return;

  async::Clock& clock = *context->state.ports.clock;
  const auto executor = co_await asio::this_coro::executor;
  auto [out_tx, out_rx] = async::bounded<Outgoing>(kWsMaxQueuedItems);
  auto [in_tx, in_rx] = async::bounded<Incoming>(16);
  auto [start_tx, start_rx] = async::bounded<std::optional<std::string>>(kWsWaitingLiveStarts);
  asio::co_spawn(executor, write_loop(shared, std::move(out_rx)), asio::detached);
  asio::co_spawn(executor, read_loop(shared, std::move(in_tx)), asio::detached);
  asio::co_spawn(executor,
                 live_start_loop(context->state, context->resolution, out_tx, std::move(start_rx)), asio::detached);
  {
    Session session(context, shared, out_tx, std::move(start_tx));
    co_await session.run(in_rx);
  }
  in_rx.close();
  out_tx.close();
  // The writer sends what is queued, the close frame last; a game that does not read gets 10 s.
  // Then the game has 10 s to answer the close frame. The tasks own the socket with the session:
  // closing it ends whatever still waits on it.
  beast::error_code ignored;
  async::Deadline writer_deadline{clock, clock.mono_ms() + kWsWriterGraceMs};
  if (const auto writer = co_await async::select(shared->writer_done, writer_deadline); writer.index() != 0) {
    shared->ws.next_layer().next_layer().close(ignored);
  }
  async::Deadline reader_deadline{clock, clock.mono_ms() + kWsWriterGraceMs};
  if (const auto reader = co_await async::select(shared->reader_done, reader_deadline); reader.index() != 0) {
    shared->ws.next_layer().next_layer().close(ignored);
  }
}

}  // namespace qv::local_api
