// overlays/pkg_http.cpp - the overlay CDN client over the shared libcurl transfer.
#include "overlays/pkg_http.hpp"

#include <charconv>
#include <utility>

#include "qv/async/runtime.hpp"
#include "qv/http/transfer.hpp"

namespace qv::app::overlays {
namespace {

// Collects the answer up to the cap.
class CappedBody final : public http::BodySink {
 public:
  explicit CappedBody(std::size_t cap) : cap_(cap) {}

  bool on_head(http::ReceivedHead head) override {
    status_ = head.status;
    if (const auto length = head.header("content-length")) {
      std::uint64_t announced = 0;
      const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), announced);
      if (error == std::errc() && announced > cap_) return too_large();
    }
    return true;
  }
  bool on_data(std::string_view bytes) override {
    if (body_.size() + bytes.size() > cap_) return too_large();
    body_.append(bytes);
    return true;
  }
  [[nodiscard]] bool stop_requested() const override { return false; }

  [[nodiscard]] bool oversized() const noexcept { return oversized_; }
  [[nodiscard]] HttpAnswer answer() && { return HttpAnswer{status_, std::move(body_)}; }

 private:
  bool too_large() {
    oversized_ = true;
    return false;
  }

  std::size_t cap_;
  std::uint16_t status_ = 0;
  std::string body_;
  bool oversized_ = false;
};

class CurlPackageHttp final : public PackageHttp {
 public:
  CurlPackageHttp(async::Runtime& runtime, std::shared_ptr<http::HandlePool> pool, PackageHttpOptions options)
      : runtime_(runtime), pool_(std::move(pool)), options_(std::move(options)) {}

  boost::asio::awaitable<std::expected<HttpAnswer, std::string>> get(std::string url) override {
    auto pool = pool_;
    const std::int64_t timeout = options_.timeout_ms;
    const std::size_t cap = options_.max_body_bytes;
    auto exchange = [pool, url = std::move(url), timeout, cap]() -> std::expected<HttpAnswer, std::string> {
      http::Transfer transfer{.method = http::Method::Get, .url = url, .headers = {"Accept: application/json"},
                              .body = std::nullopt, .total_timeout_ms = timeout};
      CappedBody body(cap);
      auto done = pool->perform(transfer, body);
      if (body.oversized()) return std::unexpected(std::string("el documento supera el tamaño máximo"));
      if (!done) return std::unexpected(std::move(done.error().text));
      return std::move(body).answer();
    };
    // Awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
    auto pending = runtime_.run_blocking(std::move(exchange));
    co_return co_await std::move(pending);
  }

 private:
  async::Runtime& runtime_;
  std::shared_ptr<http::HandlePool> pool_;
  PackageHttpOptions options_;
};

// Answers the reason no client could be built.
class BrokenPackageHttp final : public PackageHttp {
 public:
  explicit BrokenPackageHttp(std::string error) : error_(std::move(error)) {}
  boost::asio::awaitable<std::expected<HttpAnswer, std::string>> get(std::string) override {
    co_return std::unexpected(error_);
  }

 private:
  std::string error_;
};

}  // namespace

std::shared_ptr<PackageHttp> make_package_http(async::Runtime& runtime, PackageHttpOptions options) {
  auto pool = http::HandlePool::create(
      {.user_agent = options.user_agent,
       .timeouts = {.connect_timeout_ms = options.timeout_ms, .total_timeout_ms = options.timeout_ms}});
  if (!pool) return std::make_shared<BrokenPackageHttp>(std::move(pool.error()));
  return std::make_shared<CurlPackageHttp>(runtime, std::shared_ptr<http::HandlePool>(std::move(*pool)),
                                           std::move(options));
}

}  // namespace qv::app::overlays
