// updates/services/small_get.cpp - collecting a short answer.
#include "updates/services/small_get.hpp"

namespace qv::app::updates {
namespace {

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

}  // namespace qv::app::updates
