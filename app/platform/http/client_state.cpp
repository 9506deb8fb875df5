// platform/http/client_state.cpp - request building, the blocking run of a transfer, and reports.
#include "platform/http/client_state.hpp"

#include <atomic>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <mutex>
#include <utility>

#include "platform/ui_language.hpp"
#include "qv/async/runtime.hpp"
#include "qv/text/ids.hpp"

namespace asio = boost::asio;

namespace qv::app::platform::http::detail {
namespace {

class CollectingSink final : public BodySink {
 public:
  explicit CollectingSink(const std::atomic<bool>& abandoned) : abandoned_(abandoned) {}

  bool on_head(ReceivedHead head) override {
    received.head = std::move(head);
    return !abandoned_.load();
  }
  bool on_data(std::string_view bytes) override {
    received.body.append(bytes);
    return !abandoned_.load();
  }
  [[nodiscard]] bool stop_requested() const override { return abandoned_.load(); }

  Received received;

 private:
  const std::atomic<bool>& abandoned_;
};

}  // namespace

Prepared prepare(const ApiClient::Shared& shared, const Outgoing& request, std::string_view accept,
                 const std::optional<std::string>& if_none_match) {
  Prepared prepared;
  prepared.request_id = text::random_uuid_v4().to_string();
  prepared.pool = request.options.long_transfer ? shared.long_pool.get() : shared.main_pool.get();
  Transfer& transfer = prepared.transfer;
  transfer.method = request.method;
  transfer.url = shared.base_url + request.path;
  transfer.headers.push_back("X-Request-Id: " + prepared.request_id);
  transfer.headers.push_back("Accept: " + std::string(accept));
  transfer.headers.push_back("Accept-Language: " + current_ui_language());
  if (request.access_token) transfer.headers.push_back("Authorization: Bearer " + *request.access_token);
  if (if_none_match) transfer.headers.push_back("If-None-Match: " + *if_none_match);
  if (request.json_body) {
    transfer.headers.emplace_back("Content-Type: application/json");
    transfer.body = request.json_body;
  }
  return prepared;
}

asio::awaitable<std::expected<Received, TransportFailure>> run_collected(const ApiClient::Shared& shared,
                                                                         const Prepared& prepared) {
  // The blocking pool runs a transfer to its end even when the awaiting task is aborted, so the
  // abort is passed to the transfer through a flag it polls.
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
  asio::cancellation_slot slot = cancellation.slot();
  if (slot.is_connected()) slot.assign([abandoned](asio::cancellation_type) { abandoned->store(true); });

  CollectingSink sink(*abandoned);
  std::expected<void, TransportFailure> done =
      co_await shared.runtime->run_blocking([&] { return prepared.pool->perform(prepared.transfer, sink); });
  if (slot.is_connected()) slot.clear();
  if (abandoned->load()) throw boost::system::system_error(asio::error::operation_aborted);
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::move(sink.received);
}

asio::awaitable<std::expected<Received, ApiError>> run_reported(const ApiClient::Shared& shared,
                                                                const Prepared& prepared, const std::string& path) {
  std::expected<Received, TransportFailure> received = co_await run_collected(shared, prepared);
  if (!received) {
    if (!received.error().head_received) {
      kHttpLog.warn("http.request_failed", {{"request_id", prepared.request_id}, {"path", path}});
    }
    co_return std::unexpected(network_error(shared, std::move(received.error().text)));
  }
  observe_status(shared, received->head.status);
  check_upgrade_required(shared, received->head.status, received->body);
  co_return std::move(*received);
}

ApiError network_error(const ApiClient::Shared& shared, std::string text) {
  std::shared_ptr<ConnectivityObserver> observer;
  {
    std::shared_lock lock(shared.slots_mutex);
    observer = shared.observer;
  }
  if (observer) observer->on_failure(text);
  return ApiError::network(std::move(text));
}

void observe_status(const ApiClient::Shared& shared, std::uint16_t status) {
  std::shared_ptr<ConnectivityObserver> observer;
  {
    std::shared_lock lock(shared.slots_mutex);
    observer = shared.observer;
  }
  if (!observer) return;
  if (status >= 500 && status <= 599) {
    observer->on_failure("http " + std::to_string(status));
    return;
  }
  observer->on_success();
}

void check_upgrade_required(const ApiClient::Shared& shared, std::uint16_t status, std::string_view body) {
  if (status != 426) return;
  std::shared_ptr<const UpdateRequiredListener> listener;
  {
    std::shared_lock lock(shared.slots_mutex);
    listener = shared.update_required;
  }
  if (listener && *listener) (*listener)(body);
}

}  // namespace qv::app::platform::http::detail
