// standins/update_gate.hpp - the cloud's refusal of agents older than its minimum version.
//
// While a minimum is enforced, a cloud call whose User-Agent names an agent version
// ("Quorvane-Agent/<a.b.c>") older than the minimum answers 426 with the update-required body
// {"error":{"code":"AGENT_UPDATE_REQUIRED","details":{"min_supported_version":...}}}. What an
// outdated agent needs to update itself stays open: the release endpoints and the update policy
// (the packages and the download page are not behind the gate), as do calls outside "/v1/" (the
// health probe, the stand-ins' own controls) and calls that name no agent version.
//
// Lives on: any thread; the minimum is guarded by a mutex.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qv/testing/fake_cloud.hpp"

namespace qv::testing::standins {

// "a.b.c" as three numbers; none for anything else.
[[nodiscard]] std::optional<std::array<std::uint64_t, 3>> version_triple(std::string_view text);

class UpdateGate {
 public:
  // Enforces `min_version` (a dotted version) from now on; none lets every call through.
  void enforce(std::optional<std::string> min_version);
  // The 426 answer for `request`, or none when it passes.
  [[nodiscard]] std::optional<ComputedReply> refusal(const RecordedRequest& request) const;

 private:
  mutable std::mutex mutex_;  // guards the minimum: the PUT that changes it and the routes run apart
  std::optional<std::string> min_version_;
};

}  // namespace qv::testing::standins
