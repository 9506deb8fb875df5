// qv/voice_runtime/catalog/catalog_source.cpp - the catalogue fetched over HTTP with an ETag.
#include "qv/voice_runtime/catalog/catalog_source.hpp"

#include "qv/http/transfer.hpp"
#include "qv/voice_runtime/catalog/document.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Fetches the catalogue with a conditional GET and parses it. HttpCatalogSource::fetch sends the
// known ETag and optional bearer token, CatalogBody gathers the answer under a size cap, and the
// status then selects between "not modified", an error and a parsed document. An ETag is kept only
// if it consists of tabs and printable ASCII, since it is sent back in a header on a later fetch.
bool is_visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
}

// Collects the answer, refusing a body above the cap whether or not its length is announced.
class CatalogBody final : public http::BodySink {
 public:
  // Returning false refuses the transfer. Only a 200 has its announced length examined, which
  // spares downloading a body that is bound to be refused.
  bool on_head(http::ReceivedHead head) override {
    head_ = std::move(head);
    if (head_.status != 200) return true;
    if (const auto length = head_.header("content-length")) {
      std::uint64_t announced = 0;
      const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), announced);
      // A length that does not parse, or overflows 64 bits, is passed over here; on_data still
      // enforces the cap. A length equal to the cap is allowed.
      if (error == std::errc() && announced > kMaxCatalogBytes) {
        too_large_ = true;
        return false;
      }
    }
    return true;
  }
  bool on_data(std::string_view bytes) override {
    // Tested before appending, so body_ never grows past the cap: with 10 bytes left, a block of
    // 10 fits and one of 11 is refused.
    if (body_.size() + bytes.size() > kMaxCatalogBytes) {
      too_large_ = true;
      return false;
    }
    body_.append(bytes);
    return true;
  }
  // The sink offers no cancellation; the transfer's total timeout is what bounds a slow source.
  [[nodiscard]] bool stop_requested() const override { return false; }

  [[nodiscard]] const http::ReceivedHead& head() const { return head_; }
  [[nodiscard]] const std::string& body() const { return body_; }
  [[nodiscard]] bool too_large() const { return too_large_; }

 private:
  http::ReceivedHead head_;
  std::string body_;
  // Lets fetch tell a refusal for size from other transfer failures.
  bool too_large_ = false;
};

}  // namespace

std::expected<std::unique_ptr<HttpCatalogSource>, VoiceError> HttpCatalogSource::create(
    std::string address, std::optional<std::string> bearer_token, std::int64_t timeout_ms) {
  // One value serves as both the connect and the total timeout, so connecting may use up the
  // entire allowance.
  auto pool = http::HandlePool::create(
      {.user_agent = std::string(kCatalogUserAgent),
       .timeouts = {.connect_timeout_ms = timeout_ms, .total_timeout_ms = timeout_ms}});
  if (!pool) return std::unexpected(VoiceError(Code::Download, fmt::format("catálogo: {}", pool.error())));
  return std::unique_ptr<HttpCatalogSource>(
      new HttpCatalogSource(std::move(address), std::move(bearer_token), timeout_ms, std::move(*pool)));
}

HttpCatalogSource::HttpCatalogSource(std::string address, std::optional<std::string> token, std::int64_t timeout_ms,
                                     std::unique_ptr<http::HandlePool> pool)
    : address_(std::move(address)), token_(std::move(token)), timeout_ms_(timeout_ms), pool_(std::move(pool)) {}

HttpCatalogSource::~HttpCatalogSource() = default;

std::expected<FetchOutcome, VoiceError> HttpCatalogSource::fetch(const std::optional<std::string>& etag) {
  http::Transfer transfer{.method = http::Method::Get, .url = address_, .headers = {"Accept: application/json"},
                          .body = std::nullopt, .total_timeout_ms = timeout_ms_};
  if (etag) transfer.headers.push_back("If-None-Match: " + *etag);
  if (token_) transfer.headers.push_back("Authorization: Bearer " + *token_);
  CatalogBody body;
  auto done = pool_->perform(transfer, body);
  // Looked at before the transfer result, so that a refused body is reported as too large and not
  // as a general transfer error.
  if (body.too_large()) return std::unexpected(VoiceError(Code::Download, "catálogo demasiado grande"));
  if (!done) return std::unexpected(VoiceError(Code::Download, fmt::format("catálogo: {}", done.error().text)));
  const auto status = body.head().status;
  // Handled ahead of the check for 200, because this status carries no document to parse.
  if (status == 304) return NotModified{};
  if (status != 200) return std::unexpected(VoiceError(Code::Download, fmt::format("catálogo: http {}", status)));
  std::optional<std::string> answer_etag;
  // An unsuitable tag is dropped without rejecting the document; the later fetch is then
  // unconditional.
  if (const auto value = body.head().header("etag"); value && is_visible_ascii(*value)) answer_etag = std::string(*value);
  auto catalog = parse_catalog(body.body());
  if (!catalog) return std::unexpected(catalog.error());
  return Fetched{std::move(*catalog), std::move(answer_etag)};
}

}  // namespace qv::voice_runtime
