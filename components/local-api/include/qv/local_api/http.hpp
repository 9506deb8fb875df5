// qv/local_api/http.hpp - the request and response the router, the guards and the handlers see.
//
// The server turns each parsed HTTP request into a `Request` and writes the `Response` it gets
// back, so everything above the socket is plain values and is tested without one. A response may
// instead ask for the connection: `upgrade` then receives the stream with the request (a WebSocket
// handler accepts the handshake on it) and the server writes nothing itself.
//
// Lives on: the connection's task (values moved between coroutines of one request).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace qv::local_api {

struct Header {
  std::string name;  // as received or set; compared without regard to ASCII case
  std::string value;
};

// True when every byte is a tab or lies in 0x20..0x7E: a header value taken as it stands.
[[nodiscard]] bool is_visible_header_text(std::string_view value) noexcept;

struct Request {
  std::string method;  // "GET", "OPTIONS", ...
  std::string target;  // the request target as received
  std::string path;    // the target's path component, "/" when it has none
  std::string query;   // the text after '?', undecoded; empty when there is none
  std::vector<Header> headers;
  std::string body;

  // The first header of that name, or null.
  [[nodiscard]] const std::string* header(std::string_view name) const;
};

// A connection handed over by the server after an upgrade request. Its inside (the socket, the
// bytes read past the request and the request itself) is reached by the local API's own sources.
class UpgradeStream {
 public:
  struct Impl;
  explicit UpgradeStream(std::unique_ptr<Impl> impl);
  UpgradeStream(UpgradeStream&&) noexcept;
  UpgradeStream& operator=(UpgradeStream&&) noexcept;
  ~UpgradeStream();

  [[nodiscard]] Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

using UpgradeHandler = std::move_only_function<boost::asio::awaitable<void>(UpgradeStream)>;

struct Response {
  unsigned status = 200;
  std::vector<Header> headers;
  std::string body;
  // Set by a handler that takes the connection over instead of answering.
  UpgradeHandler upgrade;
  // Set by a handler that answers once woken with others (a long poll woken by an append): the
  // connection then sets up its next read behind the work that is ready, so that every answer of
  // the same wake goes out first.
  bool woken = false;

  [[nodiscard]] const std::string* header(std::string_view name) const;
  // Replaces every header of that name with one of this value, or appends it.
  void set_header(std::string_view name, std::string value);
};

// Case-insensitive ASCII comparison of header names.
[[nodiscard]] bool header_name_equals(std::string_view a, std::string_view b) noexcept;

}  // namespace qv::local_api
