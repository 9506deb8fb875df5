// updates/commands/updates_commands.cpp - the update commands over the service.
#include "updates/commands/updates_commands.hpp"

#include "updates/services/check_flow.hpp"
#include "updates/services/install.hpp"
#include "updates/services/notice_flow.hpp"

namespace qv::app::updates {

using updates_core::state_json;

StateAnswer updates_status(UpdateService& service) {
  const updates_core::UpdateState state = snapshot_state(service);
  service.with_state([](LiveUpdateState& s) { s.updated_version.reset(); });
  co_return state_json(state);
}

StateAnswer updates_force_now(UpdateService& service) {
  service.force_install.notify();
  co_return state_json(snapshot_state(service));
}

StateAnswer updates_set_auto_check(SetAutoCheckArgs args, UpdateService& service) {
  const bool enabled = args.enabled;
  auto change = service.cell->update_or_revert([enabled](updates_core::UpdateSettings& s) {
    s.auto_check = enabled;
  });
  auto saved = co_await std::move(change);
  if (!saved) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  service.with_state([&](LiveUpdateState& s) { s.auto_check = enabled; });
  service.send_auto_check(enabled);
  publish_state(service);
  co_return state_json(snapshot_state(service));
}

StateAnswer updates_check_now(UpdateService& service) {
  auto check = check_now(service.shared_from_this());
  const updates_core::UpdateState state = co_await std::move(check);
  co_return state_json(state);
}

StateAnswer updates_postpone(UpdateService& service) {
  auto postponing = postpone(service);
  const updates_core::UpdateState state = co_await std::move(postponing);
  co_return state_json(state);
}

StateAnswer updates_install_now(UpdateService& service) {
  install_now(service.shared_from_this());
  co_return json::OrderedValue(nullptr);
}

}  // namespace qv::app::updates
