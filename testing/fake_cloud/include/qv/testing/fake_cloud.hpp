// qv/testing/fake_cloud.hpp - a scriptable HTTP/1.1 server standing in for the Quorvane cloud.
//
// A test starts one, scripts answers per method and path, points the client at `base_url()` and
// reads back every request the server received:
//
//   qv::testing::FakeCloud cloud;
//   cloud.on("GET", "/healthz").reply(200, R"({"ok":true})");
//   cloud.on("POST", "/v1/auth/refresh").reply(503).times(2).reply(200, body);  // 503, 503, then 200
//   cloud.on("GET", "/v1/slow").reply(200, "{}").delay_ms(300).header("ETag", "\"v1\"");
//   ... client calls cloud.base_url() + path ...
//   std::vector<qv::testing::RecordedRequest> seen = cloud.requests();
//
// Matching: a route whose path has no "?" matches the request's path without its query; one with
// a "?" matches the whole target, and one ending in "/*" every path below it ("/v1/items/*" takes
// "/v1/items/7" with any query). The route scripted last wins when several match. Answers are
// given in order: each is used `times(n)` times (once by default), except that the last answer of
// a route without `times` repeats for ever. A request that matches no route, or a route whose
// answers are used up, gets 404 with {"error":{"code":"COMMON_NOT_FOUND"}}.
// A delay is a real wait on the server before the answer is written, so client time-outs fire;
// keep delays short. A body without a "Content-Type" header goes out as application/json.
// `reply_with` computes an answer from the request, for stand-ins that check what they are sent;
// the function runs on the server's thread, outside the script's lock.
// `reply_with` may answer a `GeneratedBody`, made while it is sent, for bodies of any size.
// Downloads: `reply_ranged` serves a file's content and honours "Range: bytes=N-" (206 with its
// Content-Range, 416 past the end, 200 without a Range); `cut_after(n)` announces the whole body
// but sends only its first n bytes and closes the connection; `stall_after(n, ms)` sends n bytes,
// waits, then sends the rest; `chunked()` sends the body in chunked transfer encoding, with no
// Content-Length, for clients that must bound a body whose size is not announced.
//
// WebSocket endpoints and held long-polls are in fake_cloud_ws.hpp. With `tls` the server speaks
// HTTPS and WSS with a certificate for 127.0.0.1 and localhost made by openssl at start-up; a
// client trusts it only with `ca_file()` among its roots.
//
// Lives on: the server runs on a thread of its own, on 127.0.0.1 with a port chosen by the system;
// scripting and reading requests are safe from any thread. Destroying the FakeCloud stops the
// server and drops its open connections.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::testing {

struct RecordedRequest {
  std::string method;                                        // "GET"
  std::string target;                                        // path with query: "/v1/metrics/export.csv?dataset=lives"
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;
  std::uint64_t connection = 0;  // the connection it came on: 1 for the first accepted, and so on

  // The path without its query.
  [[nodiscard]] std::string path() const;
  // The first value of a header, its name compared without regard to case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// A body made piece by piece while it is sent, for answers too large to hold: `size` bytes in
// all, announced with a Content-Length; `next(offset)` gives the bytes from `offset` on (at least
// one; what goes past the size is dropped). It runs on the server's thread.
struct GeneratedBody {
  std::uint64_t size = 0;
  std::function<std::string(std::uint64_t offset)> next;
};

// An answer computed from its request; its headers go out after the route's own. With
// `generated` the body comes from it and `body` is ignored.
struct ComputedReply {
  unsigned status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::optional<GeneratedBody> generated = std::nullopt;
};
using ReplyFunction = std::function<ComputedReply(const RecordedRequest& request)>;

namespace detail {
struct Script;
}

class WsEndpoint;
class LongPollEndpoint;

// The answers of one method and path; every call adds to or changes the latest answer.
class Route {
 public:
  // Adds an answer.
  Route& reply(unsigned status, std::string body = {});
  // Adds an answer whose status and body `compute` gives for each request.
  Route& reply_with(ReplyFunction compute);
  // Adds an answer serving `content` with byte ranges.
  Route& reply_ranged(std::string content);
  // Adds a header to the latest answer.
  Route& header(std::string name, std::string value);
  // The latest answer's body stops after `bytes` and the connection closes.
  Route& cut_after(std::size_t bytes);
  // The latest answer's body pauses for `milliseconds` after `bytes`.
  Route& stall_after(std::size_t bytes, std::int64_t milliseconds);
  // The latest answer's body goes out chunked instead of with a Content-Length.
  Route& chunked();
  // Waits this long before writing the latest answer.
  Route& delay_ms(std::int64_t milliseconds);
  // Uses the latest answer `count` times before the next one (or the 404 after the last).
  Route& times(std::size_t count);

 private:
  friend class FakeCloud;
  Route(std::shared_ptr<detail::Script> script, std::size_t index) : script_(std::move(script)), index_(index) {}

  std::shared_ptr<detail::Script> script_;
  std::size_t index_;
};

struct FakeCloudOptions {
  bool tls = false;  // HTTPS and WSS with a certificate made at start-up
};

class FakeCloud {
 public:
  explicit FakeCloud(FakeCloudOptions options = {});
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  // Scripts a new route; it takes precedence over earlier routes for the same requests.
  Route on(std::string method, std::string path);

  // A WebSocket endpoint at `path`; upgrade requests there go to it.
  WsEndpoint websocket(std::string path);
  // GETs at `path` are held until a message is queued or `hold_ms` passes.
  LongPollEndpoint long_poll(std::string path, std::int64_t hold_ms);

  // "http://127.0.0.1:<port>", or "https://..." with `tls`
  [[nodiscard]] std::string base_url() const;
  // The PEM certificate a client must trust to reach a `tls` server; empty without `tls`.
  [[nodiscard]] std::string ca_file() const;
  [[nodiscard]] std::uint16_t port() const;

  // Every request received so far, in arrival order. A request is recorded before its answer's
  // delay starts, so once a client has its answer the request is here.
  [[nodiscard]] std::vector<RecordedRequest> requests() const;

  // Blocks until at least `count` requests have arrived, for requests sent by a background task;
  // false when `limit` passes first.
  [[nodiscard]] bool wait_for_requests(std::size_t count,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  struct Server;
  std::shared_ptr<detail::Script> script_;
  std::unique_ptr<Server> server_;
};

}  // namespace qv::testing
