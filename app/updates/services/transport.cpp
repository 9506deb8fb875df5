// updates/services/transport.cpp - the package GET over the handle pool.
#include "updates/services/transport.hpp"

#include "qv/log/log.hpp"
#include "qv/updates_core/header_text.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

std::optional<std::string> header_of(const http::ReceivedHead& head, std::string_view name) {
  const auto value = head.header(name);
  if (!value || !updates_core::header_text_acceptable(*value)) return std::nullopt;
  return std::string(*value);
}

class SinkAdapter final : public http::BodySink {
 public:
  explicit SinkAdapter(DownloadReceiver& receiver) : receiver_(receiver) {}

  bool on_head(http::ReceivedHead head) override {
    TransportResponse response;
    response.status = head.status;
    if (const auto length = header_of(head, "content-length")) {
      response.content_length = updates_core::parse_version_part(*length);
    }
    response.content_range = header_of(head, "content-range");
    response.etag = header_of(head, "etag");
    stopped_ = !receiver_.on_response(response);
    return !stopped_;
  }
  bool on_data(std::string_view bytes) override {
    stopped_ = !receiver_.on_chunk(bytes);
    return !stopped_;
  }
  [[nodiscard]] bool stop_requested() const override { return receiver_.stop_requested(); }
  [[nodiscard]] bool stopped() const { return stopped_; }

 private:
  DownloadReceiver& receiver_;
  bool stopped_ = false;
};

}  // namespace

std::expected<std::unique_ptr<http::HandlePool>, std::string> make_download_pool(std::string_view current_version) {
  http::HandlePool::Settings settings;
  settings.user_agent = "Quorvane-Agent/" + std::string(current_version);
  settings.timeouts = http::PoolTimeouts{5'000, 0};
  return http::HandlePool::create(std::move(settings));
}

std::expected<void, TransportError> PoolTransport::get(const std::string& url, const ResumePoint& resume,
                                                       DownloadReceiver& receiver) {
  http::Transfer transfer;
  transfer.url = url;
  if (resume.offset > 0) {
    transfer.headers.push_back("Range: bytes=" + std::to_string(resume.offset) + "-");
    if (resume.etag) {
      if (!updates_core::header_text_acceptable(*resume.etag) || resume.etag->empty()) {
        kLog.info("update.download_request_failed", {{"error", "valor de If-Range no válido"}});
        return std::unexpected(TransportError::RequestFailed);
      }
      transfer.headers.push_back("If-Range: " + *resume.etag);
    }
  }
  SinkAdapter sink(receiver);
  auto done = pool_->perform(transfer, sink);
  if (done || sink.stopped() || receiver.stop_requested()) return {};
  if (done.error().head_received) {
    kLog.info("update.download_cut", {{"error", done.error().text}});
    return std::unexpected(TransportError::Cut);
  }
  kLog.info("update.download_request_failed", {{"error", done.error().text}});
  return std::unexpected(TransportError::RequestFailed);
}

}  // namespace qv::app::updates
