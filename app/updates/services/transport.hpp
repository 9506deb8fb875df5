// updates/services/transport.hpp - one GET of an update package, resumable.
//
// With a resume offset the request asks "Range: bytes=<offset>-" and, with a stored entity tag,
// "If-Range: <tag>" (a tag that is not a valid header value makes the request fail). The answer's
// status, exact length, Content-Range and ETag go to the receiver (a value holding a byte other
// than visible ASCII, space or tab counts as absent), then the body chunk by chunk. No redirect is
// followed: a 3xx reaches the receiver like any other status. A request that cannot be sent is
// logged "update.download_request_failed" {error}, a body that breaks off "update.download_cut"
// {error}. The receiver's `stop_requested`, asked at least every 20 ms, ends the transfer (the
// attempt's deadline).
//
// Lives on: any thread; `get` blocks (call it on the blocking pool).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/http/transfer.hpp"

namespace qv::app::updates {

struct ResumePoint {
  std::optional<std::string> etag;
  std::uint64_t offset = 0;
};

struct TransportResponse {
  std::uint16_t status = 0;
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> content_range;
  std::optional<std::string> etag;
};

class DownloadReceiver {
 public:
  virtual ~DownloadReceiver() = default;
  // False ends the transfer.
  virtual bool on_response(const TransportResponse& response) = 0;
  virtual bool on_chunk(std::string_view bytes) = 0;
  [[nodiscard]] virtual bool stop_requested() const = 0;
};

// How a transfer that the receiver did not end failed.
enum class TransportError : std::uint8_t { RequestFailed, Cut };

class DownloadTransport {
 public:
  virtual ~DownloadTransport() = default;
  [[nodiscard]] virtual std::expected<void, TransportError> get(const std::string& url, const ResumePoint& resume,
                                                                DownloadReceiver& receiver) = 0;
};

// The transport over a handle pool of its own: 5 s to connect, no limit on the whole transfer.
class PoolTransport final : public DownloadTransport {
 public:
  explicit PoolTransport(std::unique_ptr<http::HandlePool> pool) : pool_(std::move(pool)) {}
  [[nodiscard]] std::expected<void, TransportError> get(const std::string& url, const ResumePoint& resume,
                                                        DownloadReceiver& receiver) override;

 private:
  std::unique_ptr<http::HandlePool> pool_;
};

// The download client's pool: the User-Agent "Quorvane-Agent/<version>", 5 s to connect, no
// overall limit. The client library's text when it cannot be made.
[[nodiscard]] std::expected<std::unique_ptr<http::HandlePool>, std::string> make_download_pool(
    std::string_view current_version);

}  // namespace qv::app::updates
