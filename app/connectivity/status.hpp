// connectivity/status.hpp - whether the cloud API can be reached: online, connecting or offline.
//
// Times are Unix milliseconds for display; the JSON form is {"state", ...} with the keys of the
// state (declared order for the command answer, sorted for events).
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <variant>

#include "qv/json/value.hpp"

namespace qv::app::connectivity {

struct Online {
  std::int64_t since_ms = 0;
  friend bool operator==(const Online&, const Online&) = default;
};

struct Connecting {
  std::uint32_t attempt = 0;
  std::int64_t next_retry_ms = 0;
  friend bool operator==(const Connecting&, const Connecting&) = default;
};

struct Offline {
  std::int64_t since_ms = 0;
  std::int64_t next_retry_ms = 0;
  friend bool operator==(const Offline&, const Offline&) = default;
};

using ConnectivityStatus = std::variant<Online, Connecting, Offline>;

// {"state":"online","since_ms":n}, {"state":"connecting","attempt":n,"next_retry_ms":n},
// {"state":"offline","since_ms":n,"next_retry_ms":n}.
[[nodiscard]] json::OrderedValue status_json(const ConnectivityStatus& status);

}  // namespace qv::app::connectivity
