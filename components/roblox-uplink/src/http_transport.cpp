// roblox_uplink/src/http_transport.cpp - the events endpoint over the shared libcurl handle pool.
#include "qv/roblox_uplink/transport.hpp"

#include <mutex>
#include <utility>

#include "qv/async/runtime.hpp"
#include "qv/http/transfer.hpp"
#include "qv/text/ids.hpp"

namespace qv::roblox_uplink {
namespace {

// Keeps the whole answer; the endpoint's answers are small and the exchange has a deadline.
class WholeBody final : public http::BodySink {
 public:
  bool on_head(http::ReceivedHead head) override {
    reply_.status = head.status;
    return true;
  }
  bool on_data(std::string_view bytes) override {
    reply_.body.append(bytes);
    return true;
  }
  [[nodiscard]] bool stop_requested() const override { return false; }

  [[nodiscard]] TransportReply take() && { return std::move(reply_); }

 private:
  TransportReply reply_;
};

// A header value holds no control characters, so a token cannot add a header of its own.
bool is_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

class HttpTransport final : public UplinkTransport {
 public:
  HttpTransport(async::Runtime& runtime, std::shared_ptr<http::HandlePool> pool, std::string url)
      : runtime_(runtime), pool_(std::move(pool)), url_(std::move(url)) {}

  boost::asio::awaitable<std::expected<TransportReply, NetworkError>> post(std::string body,
                                                                          std::string token) override {
    if (!is_header_value(token)) {
      co_return std::unexpected(NetworkError{"el token no es un valor de cabecera válido"});
    }
    http::Transfer transfer{.method = http::Method::Post,
                            .url = url_,
                            .headers = {"Authorization: Bearer " + token, "X-Request-Id: " + next_request_id(),
                                        "Content-Type: application/json"},
                            .body = std::move(body),
                            .total_timeout_ms = 0};
    auto exchange = [pool = pool_, transfer = std::move(transfer)]() -> std::expected<TransportReply, NetworkError> {
      WholeBody sink;
      auto done = pool->perform(transfer, sink);
      if (!done) return std::unexpected(NetworkError{std::move(done.error().text)});
      return std::move(sink).take();
    };
    // Awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
    auto pending = runtime_.run_blocking(std::move(exchange));
    co_return co_await std::move(pending);
  }

 private:
  std::string next_request_id() {
    std::lock_guard lock(ids_mutex_);  // the generator keeps its last millisecond and bits
    return ids_.v7().to_string();
  }

  async::Runtime& runtime_;
  std::shared_ptr<http::HandlePool> pool_;
  std::string url_;
  std::mutex ids_mutex_;
  text::UuidGenerator ids_;
};

}  // namespace

std::string NetworkError::message() const { return "falla de red: " + text; }

std::expected<std::shared_ptr<UplinkTransport>, UplinkError> make_http_transport(TransportSettings settings,
                                                                                async::Runtime& runtime) {
  auto pool = http::HandlePool::create(
      {.user_agent = std::move(settings.user_agent),
       .timeouts = {.connect_timeout_ms = settings.connect_timeout_ms, .total_timeout_ms = settings.total_timeout_ms}});
  if (!pool) return std::unexpected(UplinkError{Code::HttpClient, std::move(pool.error())});
  std::string url = std::move(settings.api_base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += kEventsPath;
  return std::make_shared<HttpTransport>(runtime, std::shared_ptr<http::HandlePool>(std::move(*pool)), std::move(url));
}

}  // namespace qv::roblox_uplink
