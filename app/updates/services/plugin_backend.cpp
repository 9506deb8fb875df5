// updates/services/plugin_backend.cpp - the failure mapping of the backend.
#include "updates/services/plugin_backend.hpp"

#include "qv/log/log.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::CheckFailure;
using updates_core::UpdateFailure;

}  // namespace

UpdateFailure map_plugin_error(const CheckFailure& failure) {
  switch (failure.reason) {
    case UpdateFailure::Signature: kLog.error("update.verify_failed", {{"error", failure.description}}); break;
    case UpdateFailure::UnsupportedPlatform:
      kLog.info("update.unsupported_platform", {{"error", failure.description}});
      break;
    case UpdateFailure::Network:
    case UpdateFailure::Server: kLog.warn("update.plugin_error", {{"error", failure.description}}); break;
  }
  return failure.reason;
}

UpdateFailure map_plugin_error(const updates_core::SelfUpdateError& failure) {
  using Kind = updates_core::SelfUpdateError::Kind;
  const UpdateFailure reason = failure.kind == Kind::Unsupported ? UpdateFailure::UnsupportedPlatform
                               : failure.kind == Kind::Io        ? UpdateFailure::Network
                                                                 : UpdateFailure::Server;
  return map_plugin_error(CheckFailure{reason, failure.description});
}

}  // namespace qv::app::updates
