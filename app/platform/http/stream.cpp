// platform/http/stream.cpp - stream_get: a transfer on the blocking pool feeding a bounded queue.
//
// The transfer job sends the answer's head, then each piece of body, then the end or the failure,
// through a queue of a few pieces; a full queue holds the transfer until the reader catches up.
// When the reader goes, the queue closes and the transfer stops at its next callback.
#include "platform/http/stream.hpp"

#include <utility>
#include <variant>

#include "platform/http/client_state.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/runtime.hpp"

namespace qv::app::platform::http {
namespace {

// Pieces held between the transfer and the reader (libcurl hands over up to 16 KiB at a time).
constexpr std::size_t kQueuedPieces = 8;

struct StreamEnd {};
using StreamEvent = std::variant<detail::ReceivedHead, std::string, StreamEnd, detail::TransportFailure>;

class QueueSink final : public detail::BodySink {
 public:
  explicit QueueSink(async::QueueSender<StreamEvent>& out) : out_(out) {}

  bool on_head(detail::ReceivedHead head) override { return out_.blocking_send(std::move(head)); }
  bool on_data(std::string_view bytes) override { return out_.blocking_send(std::string(bytes)); }
  [[nodiscard]] bool stop_requested() const override { return out_.is_closed(); }

 private:
  async::QueueSender<StreamEvent>& out_;
};

boost::asio::awaitable<void> run_stream(std::shared_ptr<ApiClient::Shared> shared, detail::Prepared prepared,
                                        async::QueueSender<StreamEvent> out) {
  co_await shared->runtime->run_blocking([&] {
    QueueSink sink(out);
    std::expected<void, detail::TransportFailure> done = prepared.pool->perform(prepared.transfer, sink);
    if (done) {
      static_cast<void>(out.blocking_send(StreamEnd{}));
    } else {
      static_cast<void>(out.blocking_send(std::move(done.error())));
    }
  });
}

constexpr std::string_view kNoAnswer = "la transferencia terminó sin respuesta";

}  // namespace

struct ByteStream::State {
  std::shared_ptr<ApiClient::Shared> shared;
  async::QueueReceiver<StreamEvent> events;
};

ByteStream::ByteStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ByteStream::ByteStream(ByteStream&&) noexcept = default;
ByteStream& ByteStream::operator=(ByteStream&&) noexcept = default;
ByteStream::~ByteStream() = default;

boost::asio::awaitable<std::expected<std::optional<std::string>, ApiError>> ByteStream::next() {
  std::optional<StreamEvent> event = co_await state_->events.recv();
  if (!event || std::holds_alternative<StreamEnd>(*event)) co_return std::nullopt;
  if (auto* bytes = std::get_if<std::string>(&*event)) co_return std::optional<std::string>(std::move(*bytes));
  if (auto* failure = std::get_if<detail::TransportFailure>(&*event)) {
    co_return std::unexpected(detail::network_error(*state_->shared, std::move(failure->text)));
  }
  co_return std::nullopt;
}

// GCC 12 takes the coroutine frame's own operator new, inlined down to aligned_alloc, for a
// mismatch with its operator delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<std::expected<ByteStream, ApiError>> stream_get(ApiClient client, std::string path,
                                                                       std::string access_token, std::string accept,
                                                                       std::int64_t timeout_ms) {
  std::shared_ptr<ApiClient::Shared> shared = client.shared();
  const std::string logged_path = path.substr(0, path.find('?'));
  const detail::Outgoing request{Method::Get, std::move(path), std::move(access_token), std::nullopt,
                                 RequestOptions{.long_transfer = true}};
  detail::Prepared prepared = detail::prepare(*shared, request, accept, std::nullopt);
  prepared.transfer.total_timeout_ms = timeout_ms;
  const std::string request_id = prepared.request_id;

  auto [out, events] = async::bounded<StreamEvent>(kQueuedPieces);
  shared->runtime->spawn(run_stream(shared, std::move(prepared), std::move(out)), "http-stream");

  const auto failed = [&](std::string text) {
    kHttpLog.warn("http.request_failed", {{"request_id", request_id}, {"path", logged_path}});
    return std::unexpected(detail::network_error(*shared, std::move(text)));
  };

  std::optional<StreamEvent> first = co_await events.recv();
  if (!first) co_return failed(std::string(kNoAnswer));
  if (auto* failure = std::get_if<detail::TransportFailure>(&*first)) co_return failed(std::move(failure->text));
  const std::uint16_t status = std::get<detail::ReceivedHead>(*first).status;
  if (status == 200) {
    detail::observe_status(*shared, status);
    kHttpLog.debug("http.stream_started", {{"request_id", request_id}, {"path", logged_path}});
    co_return ByteStream(std::make_unique<ByteStream::State>(ByteStream::State{shared, std::move(events)}));
  }

  std::string body;
  for (;;) {
    std::optional<StreamEvent> event = co_await events.recv();
    if (!event) co_return failed(std::string(kNoAnswer));
    if (auto* failure = std::get_if<detail::TransportFailure>(&*event)) co_return failed(std::move(failure->text));
    if (std::holds_alternative<StreamEnd>(*event)) break;
    body += std::get<std::string>(*event);
  }
  detail::observe_status(*shared, status);
  ApiError error = ApiError::from_body(status, body);
  kHttpLog.info("http.api_error", {{"request_id", request_id},
                                   {"path", logged_path},
                                   {"status", status},
                                   {"code", std::get<ApiError::Api>(error.value).code}});
  co_return std::unexpected(std::move(error));
}
#pragma GCC diagnostic pop

}  // namespace qv::app::platform::http
