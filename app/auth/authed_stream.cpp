// auth/authed_stream.cpp - the streamed GET inside the renewal wrapper.
#include "auth/authed_stream.hpp"

#include <utility>

#include "auth/authed_request.hpp"

namespace qv::app::auth {

// Runs a streamed GET inside the renewal wrapper and passes the opened stream or the error on
// unchanged.
boost::asio::awaitable<std::expected<platform::http::ByteStream, platform::AuthError>> authed_stream_get(
    platform::http::ApiClient api, TokenManager tokens, std::string path, std::string accept, std::int64_t timeout_ms) {
  // Path and accept are handed over without a move, so a second run after a renewal repeats the
  // same GET.
  auto attempt = [api = std::move(api), path = std::move(path), accept = std::move(accept),
                  timeout_ms](std::string token) {
    return platform::http::stream_get(api, path, std::move(token), accept, timeout_ms);
  };
  auto pending = authed_request(std::move(tokens), std::move(attempt));
  co_return co_await std::move(pending);
}

}  // namespace qv::app::auth
