// updates/services/small_get.cpp - collecting a short answer.
#include "updates/services/small_get.hpp"

namespace qv::app::updates {
namespace {

constexpr std::int64_t kCloudRequestMs = 30'000;

class AnswerSink final : public http::BodySink {
 public:
  bool on_head(http::ReceivedHead head) override {
    answer.head = std::move(head);
    return true;
  }
  bool on_data(std::string_view bytes) override {
    if (answer.body.size() + bytes.size() > kSmallAnswerMaxBytes) {
      answer.too_large = true;
      return false;
    }
    answer.body.append(bytes);
    return true;
  }
  [[nodiscard]] bool stop_requested() const override { return false; }

  SmallAnswer answer;
};

}  // namespace

std::expected<SmallAnswer, std::string> small_get(http::HandlePool& pool, const http::Transfer& transfer) {
  AnswerSink sink;
  auto done = pool.perform(transfer, sink);
  if (!done && !sink.answer.too_large) return std::unexpected(std::move(done.error().text));
  return std::move(sink.answer);
}

boost::asio::awaitable<std::expected<SmallAnswer, std::string>> json_get(async::Runtime& runtime,
                                                                          std::shared_ptr<http::HandlePool> pool,
                                                                          std::string url,
                                                                          std::vector<std::string> headers) {
  http::Transfer transfer;
  transfer.url = std::move(url);
  transfer.headers = {"Accept: application/json"};
  transfer.headers.insert(transfer.headers.end(), headers.begin(), headers.end());
  return runtime.run_blocking(
      [pool = std::move(pool), transfer = std::move(transfer)] { return small_get(*pool, transfer); });
}

std::expected<std::shared_ptr<http::HandlePool>, std::string> cloud_client(std::string_view current_version) {
  http::HandlePool::Settings settings;
  settings.user_agent = "Quorvane-Agent/" + std::string(current_version);
  settings.timeouts = http::PoolTimeouts{5'000, kCloudRequestMs};
  auto pool = http::HandlePool::create(std::move(settings));
  if (!pool) return std::unexpected(pool.error());
  return std::shared_ptr<http::HandlePool>(std::move(*pool));
}

}  // namespace qv::app::updates
