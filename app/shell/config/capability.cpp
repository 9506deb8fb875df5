// shell/config/capability.cpp - expanding capabilities into grants and checking a call.
#include "shell/config/capability.hpp"

#include <algorithm>

#include "shell/config/permission_sets.hpp"

namespace qv::app::shell_config {
namespace {

constexpr std::string_view kShellOperationPrefix = "plugin:";

// A pattern without wildcards matches exactly its own label.
bool matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::find(patterns, label) != patterns.end();
}

}  // namespace

Permissions::Permissions(std::span<const CapabilitySpec> capabilities) {
  for (const CapabilitySpec& capability : capabilities) {
    const Grant grant{capability.context, capability.windows, {}};
    for (const std::string& set : capability.permissions) {
      for (std::string& key : expand_permission_set(set)) {
        grants_[std::move(key)].push_back(grant);
      }
    }
  }
}

bool Permissions::allows(std::string_view key, const Caller& caller) const {
  if (!key.starts_with(kShellOperationPrefix)) {
    return true;
  }
  const std::span<const Grant> candidates = grants(key);
  return std::ranges::any_of(candidates, [&](const Grant& grant) {
    return grant.context == caller.context &&
           (matches(grant.windows, caller.window_label) || matches(grant.webviews, caller.webview_label));
  });
}

std::span<const Grant> Permissions::grants(std::string_view key) const {
  const auto it = grants_.find(key);
  if (it == grants_.end()) {
    return {};
  }
  return it->second;
}

std::vector<std::string> Permissions::operations() const {
  std::vector<std::string> keys;
  keys.reserve(grants_.size());
  for (const auto& [key, list] : grants_) {
    keys.push_back(key);
  }
  return keys;
}

CapabilitySpec main_window_capability() {
  return CapabilitySpec{"main-window", PageContext::Local, {"main"}, {"core:default", "core:event:default"}};
}

Permissions main_window_permissions() {
  const CapabilitySpec capability = main_window_capability();
  return Permissions(std::span(&capability, 1));
}

}  // namespace qv::app::shell_config
