// overlays/package_state.cpp - the package in use as overlay views name it.
#include "overlays/package_state.hpp"

namespace qv::app::overlays {

std::string_view package_source_text(PackageSource source) noexcept {
  return source == PackageSource::Remote ? "remote" : "embedded";
}

json::Value package_tag(const PackageState& package) {
  json::Value tag = json::Value::object();
  tag["channel"] = package.channel;
  tag["source"] = package_source_text(package.source);
  tag["version"] = package.version;
  return tag;
}

}  // namespace qv::app::overlays
