// overlays/pkg_http.hpp - the overlay CDN client: GET with a 10 s timeout and a 4 MiB body cap.
//
// Its own pool of connections (connect and whole exchange each bounded by the timeout); the
// transfer runs on the runtime's blocking pool. A body above the cap ends the transfer and
// answers a failure, whether or not its length was announced. No client is ever built without
// the timeout: when the pool cannot be made, every request answers the pool's error.
//
// Lives on: any task; the runtime must outlive the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "overlays/ports.hpp"

namespace qv::async {
class Runtime;
}

namespace qv::app::overlays {

inline constexpr std::int64_t kPackageTimeoutMs = 10'000;
inline constexpr std::size_t kMaxPackageBodyBytes = 4 * 1024 * 1024;

struct PackageHttpOptions {
  std::string user_agent;
  std::int64_t timeout_ms = kPackageTimeoutMs;
  std::size_t max_body_bytes = kMaxPackageBodyBytes;
};

[[nodiscard]] std::shared_ptr<PackageHttp> make_package_http(async::Runtime& runtime, PackageHttpOptions options);

}  // namespace qv::app::overlays
