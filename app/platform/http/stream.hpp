// platform/http/stream.hpp - a GET whose body the caller reads piece by piece.
//
// `stream_get` sends on the long pool with the caller's accepted type ("text/csv") and a time
// limit of the caller's own that covers the whole exchange, body included. Status 200 hands over
// the open body (logged "http.stream_started"); any other status reads the whole body and gives the
// ApiError of its envelope (logged "http.api_error"); a transport failure gives ApiError::Network
// (logged "http.request_failed"). The logged path stops before the first "?". A 426 answer is not
// handed to the update-required listener.
//
// Lives on: the calling task. The transfer runs on the runtime's blocking pool and waits there
// while the caller has not taken the bytes it already sent, so read the body to its end or drop
// the stream: dropping it stops the transfer.
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/http/api_client.hpp"
#include "platform/http/api_error.hpp"

namespace qv::app::platform::http {

class ByteStream {
 public:
  struct State;

  explicit ByteStream(std::unique_ptr<State> state);
  ByteStream(ByteStream&&) noexcept;
  ByteStream& operator=(ByteStream&&) noexcept;
  ~ByteStream();

  // The next bytes of the body; nullopt at its end; ApiError::Network when the transfer fails
  // (also reported to the connectivity observer). Keep the stream alive while awaiting.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<std::string>, ApiError>> next();

 private:
  std::unique_ptr<State> state_;
};

[[nodiscard]] boost::asio::awaitable<std::expected<ByteStream, ApiError>> stream_get(ApiClient client, std::string path,
                                                                                     std::string access_token,
                                                                                     std::string accept,
                                                                                     std::int64_t timeout_ms);

}  // namespace qv::app::platform::http
