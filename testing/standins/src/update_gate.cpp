// standins/update_gate.cpp - which calls an outdated agent gets answered 426.
#include "update_gate.hpp"

#include <charconv>

#include "route_kit.hpp"

namespace qv::testing::standins {
namespace {

// Decides whether a request is refused for its agent version. The refusal lets a request through
// at the first reason it finds: no minimum in force, an open path, no agent version named, or a
// version at or above the minimum. A version that cannot be read, on either side, passes too.
constexpr std::string_view kAgentPrefix = "Quorvane-Agent/";

// The routes behind the gate that an agent below the minimum still reaches.
constexpr std::array<std::string_view, 2> kOpenPrefixes = {"/v1/agent/releases/", "/v1/agent/update-policy"};

bool gated(std::string_view path) {
  if (!path.starts_with("/v1/")) return false;
  for (const std::string_view open : kOpenPrefixes) {
    if (path.starts_with(open)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::array<std::uint64_t, 3>> version_triple(std::string_view text) {
  std::array<std::uint64_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    const std::string_view part = i == 2 ? text : text.substr(0, dot);
    if (part.empty() || (i < 2 && dot == std::string_view::npos)) return std::nullopt;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[i]);
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    if (i < 2) text.remove_prefix(dot + 1);
  }
  return out;
}

void UpdateGate::enforce(std::optional<std::string> min_version) {
  std::lock_guard lock(mutex_);
  min_version_ = std::move(min_version);
}

std::optional<ComputedReply> UpdateGate::refusal(const RecordedRequest& request) const {
  std::optional<std::string> min_version;
  {
    // A copy taken under the lock keeps header and version parsing outside it.
    std::lock_guard lock(mutex_);
    min_version = min_version_;
  }
  if (!min_version || !gated(request.path())) return std::nullopt;
  const std::optional<std::string> agent = request.header("User-Agent");
  if (!agent || !agent->starts_with(kAgentPrefix)) return std::nullopt;
  const auto running = version_triple(std::string_view(*agent).substr(kAgentPrefix.size()));
  const auto minimum = version_triple(*min_version);
  // Arrays compare number by number from the left, so {0,1,44153} is below {0,1,45000} and {0,1,9}
  // is below {0,1,10}.
  if (!running || !minimum || *running >= *minimum) return std::nullopt;
  return error(426, "AGENT_UPDATE_REQUIRED", {{"min_supported_version", *min_version}});
}

}  // namespace qv::testing::standins
