// platform/http/conditional.cpp - conditional_get: If-None-Match, 200 with its tag, 304.
#include "platform/http/conditional.hpp"

#include <algorithm>
#include <utility>

#include "platform/http/client_state.hpp"

namespace qv::app::platform::http {
namespace {

// A tag is kept only when it can be sent back unchanged: tabs and printable ASCII.
std::optional<std::string> usable_etag(const detail::ReceivedHead& head) {
  // Names are stored in lower case, so the lookup has to use "etag" whatever spelling the server
  // sent.
  std::optional<std::string_view> tag = head.header("etag");
  if (!tag) return std::nullopt;
  const bool printable = std::ranges::all_of(*tag, [](char c) {
    // A plain char may be signed, so a byte such as 0xE9 could compare as negative without the
    // cast. DEL (0x7F) is refused along with it.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
  // Dropping the tag does not fail the fetch: the caller still gets the body, only with no tag to
  // send next time.
  if (!printable) return std::nullopt;
  return std::string(*tag);
}

}  // namespace

boost::asio::awaitable<std::expected<ConditionalFetch, ApiError>> conditional_get(ApiClient client, std::string path,
                                                                                  std::string access_token,
                                                                                  std::optional<std::string> etag) {
  const ApiClient::Shared& shared = *client.shared();
  // `path` is copied, not moved, because the transfer and the log events below still need it.
  const detail::Outgoing request{Method::Get, path, std::move(access_token), std::nullopt, {}};
  detail::Prepared prepared = detail::prepare(shared, request, "application/json", etag);
  std::expected<detail::Received, ApiError> received = co_await detail::run_reported(shared, prepared, path);
  // The observer, the listener and the warning were already served by `run_reported`, so the error
  // is only passed on.
  if (!received) co_return std::unexpected(std::move(received.error()));
  const std::uint16_t status = received->head.status;
  if (status == 200) {
    co_return ConditionalFetch{ConditionalFetch::Fetched{std::move(received->body), usable_etag(received->head)}};
  }
  if (status == 304) {
    kHttpLog.debug("http.not_modified", {{"request_id", prepared.request_id}, {"path", path}});
    co_return ConditionalFetch{ConditionalFetch::NotModified{}};
  }
  // Everything but 200 and 304 lands here, so a 206 is an error too. The log call below reads the
  // Api alternative with std::get, which would throw on another one, and must come before `error`
  // is moved out.
  ApiError error = ApiError::from_body(status, received->body);
  kHttpLog.info("http.api_error", {{"request_id", prepared.request_id},
                                   {"path", path},
                                   {"status", status},
                                   {"code", std::get<ApiError::Api>(error.value).code}});
  co_return std::unexpected(std::move(error));
}

}  // namespace qv::app::platform::http
