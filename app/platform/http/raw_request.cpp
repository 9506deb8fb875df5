// platform/http/raw_request.cpp - post_raw: bytes out, status, body and Retry-After back.
#include "platform/http/raw_request.hpp"

#include <charconv>
#include <utility>

#include "platform/http/client_state.hpp"

namespace qv::app::platform::http {
namespace {

// Returns a view into `text`. The check for all-blank input is needed because substr throws when
// its start lies past the end.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<std::uint64_t> retry_after_seconds(std::string_view value) {
  std::string_view digits = trimmed(value);
  // std::from_chars accepts no plus sign, so one is removed here: " +120 " gives 120. A second one
  // fails the digit check below.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // Both tests are needed: "1.5" parses as 1 but stops at the point, and 18446744073709551616 is
  // out of range by one.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return seconds;
}

boost::asio::awaitable<std::expected<RawAnswer, ApiError>> post_raw(ApiClient client, std::string path,
                                                                    std::string access_token, std::string body,
                                                                    std::optional<std::string> content_encoding) {
  const ApiClient::Shared& shared = *client.shared();
  // `path` is copied because the run and the log event still use it; the token and the body are
  // moved to avoid copying an upload.
  const detail::Outgoing request{Method::Post, path, std::move(access_token), std::move(body), {}};
  detail::Prepared prepared = detail::prepare(shared, request, "application/json", std::nullopt);
  // Has to be added before the run, as `perform` builds its header list from this vector.
  if (content_encoding) prepared.transfer.headers.push_back("Content-Encoding: " + *content_encoding);
  std::expected<detail::Received, ApiError> received = co_await detail::run_reported(shared, prepared, path);
  // Reached only without a complete answer. A 503 goes on below and is returned as a `RawAnswer`.
  if (!received) co_return std::unexpected(std::move(received.error()));
  const std::uint16_t status = received->head.status;
  kHttpLog.debug("http.upload_done", {{"request_id", prepared.request_id}, {"path", path}, {"status", status}});
  // Stays empty both when the header is absent and when its value is not whole seconds, so the
  // caller can't tell these apart.
  std::optional<std::uint64_t> retry_after;
  if (std::optional<std::string_view> header = received->head.header("retry-after")) {
    retry_after = retry_after_seconds(*header);
  }
  co_return RawAnswer{status, retry_after, std::move(received->body)};
}

}  // namespace qv::app::platform::http
