// qv/http/transfer.hpp - one HTTP exchange over libcurl, on a pool of reused handles.
//
// A `HandlePool` keeps idle handles, and with them their open connections, so consecutive
// requests reuse connections. `perform` blocks until the exchange ends: call it on a blocking
// thread only. The answer's head and body go to a `BodySink` as they arrive; the sink can stop
// the transfer at any time, and `stop_requested` is asked at least every 20 ms while the transfer
// waits on the network, so a sink can also end a transfer on a deadline of its own. Redirects are
// never followed: a 3xx answer reaches the sink like any other. The proxy variables of the
// environment (http_proxy, https_proxy, no_proxy) are honoured.
//
// Lives on: `HandlePool` any thread (the idle list is behind a mutex); one transfer per call.
// Errors: TransportFailure with libcurl's text.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::http {

// Values are only ever appended.
enum class Method : std::uint8_t { Get, Post, Put, Patch, Delete };

// "GET", "POST", "PUT", "PATCH", "DELETE".
[[nodiscard]] std::string_view method_name(Method method) noexcept;

struct PoolTimeouts {
  std::int64_t connect_timeout_ms = 5'000;
  std::int64_t total_timeout_ms = 15'000;  // the whole exchange, body included; 0: no limit
};

struct Transfer {
  Method method = Method::Get;
  std::string url;
  std::vector<std::string> headers;  // "Name: value", sent in this order
  std::optional<std::string> body;
  std::int64_t total_timeout_ms = 0;  // 0: the pool's
};

struct ReceivedHead {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

  // The first value of a header; `name` in lower case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct TransportFailure {
  std::string text;
  bool head_received = false;  // the failure came while the body was read
  bool body_cut = false;       // the connection closed before the body's announced length
};

class BodySink {
 public:
  virtual ~BodySink() = default;
  // The final head (after any 1xx). False stops the transfer.
  virtual bool on_head(ReceivedHead head) = 0;
  // The next bytes of the body. False stops the transfer.
  virtual bool on_data(std::string_view bytes) = 0;
  // Polled while the transfer waits on the network; true stops it.
  [[nodiscard]] virtual bool stop_requested() const = 0;
};

class HandlePool {
 public:
  struct Settings {
    std::string user_agent;
    PoolTimeouts timeouts;
  };

  // Initialises libcurl once per process and makes the first handle.
  [[nodiscard]] static std::expected<std::unique_ptr<HandlePool>, std::string> create(Settings settings);
  ~HandlePool();
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;

  // Blocking: runs one exchange on an idle handle (or a new one).
  [[nodiscard]] std::expected<void, TransportFailure> perform(const Transfer& transfer, BodySink& sink);

 private:
  struct Handle;
  explicit HandlePool(Settings settings);
  [[nodiscard]] std::unique_ptr<Handle> take();
  void give_back(std::unique_ptr<Handle> handle);

  const Settings settings_;
  std::mutex mutex_;  // guards idle_: handles move in and out from many blocking threads
  std::vector<std::unique_ptr<Handle>> idle_;
};

}  // namespace qv::http
