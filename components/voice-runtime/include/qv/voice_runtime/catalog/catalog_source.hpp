// qv/voice_runtime/catalog/catalog_source.hpp - where catalogue refreshes fetch from.
//
// A `CatalogSource` answers one blocking fetch with a parsed catalogue and its ETag, or with
// "not modified" for the ETag it was sent. `HttpCatalogSource` is the runtime's own source for a
// configured catalogue address: a GET through the shared libcurl client with Accept
// "application/json", If-None-Match and an optional bearer token, a 4 MiB cap on the body, and the
// answer's ETag kept only when it is visible ASCII. Callers on async workers run it on the
// blocking pool.
// Lives on: any thread (a fetch blocks its caller; the handle pool has its own lock).
// Errors: qv::voice_core::VoiceError (Download "catálogo: {}", "catálogo: http {}",
// "catálogo demasiado grande"; InvalidInput "catálogo: {}" from parsing).
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/error.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace qv::http {
class HandlePool;
}

namespace qv::voice_runtime {

inline constexpr std::string_view kCatalogUserAgent = "Quorvane-agent-voice/0.1.0";
inline constexpr std::uint64_t kMaxCatalogBytes = 4'194'304;

struct Fetched {
  voice_core::Catalog catalog;
  std::optional<std::string> etag;
};
struct NotModified {};
using FetchOutcome = std::variant<Fetched, NotModified>;

class CatalogSource {
 public:
  virtual ~CatalogSource() = default;
  // Blocks until the answer is complete.
  [[nodiscard]] virtual std::expected<FetchOutcome, voice_core::VoiceError> fetch(
      const std::optional<std::string>& etag) = 0;
};

class HttpCatalogSource final : public CatalogSource {
 public:
  // Download "catálogo: {}" when the client cannot be made.
  [[nodiscard]] static std::expected<std::unique_ptr<HttpCatalogSource>, voice_core::VoiceError> create(
      std::string address, std::optional<std::string> bearer_token = std::nullopt, std::int64_t timeout_ms = 20'000);
  ~HttpCatalogSource() override;

  [[nodiscard]] std::expected<FetchOutcome, voice_core::VoiceError> fetch(const std::optional<std::string>& etag) override;

 private:
  HttpCatalogSource(std::string address, std::optional<std::string> token, std::int64_t timeout_ms,
                    std::unique_ptr<http::HandlePool> pool);

  std::string address_;
  std::optional<std::string> token_;
  std::int64_t timeout_ms_;
  std::unique_ptr<http::HandlePool> pool_;
};

}  // namespace qv::voice_runtime
