// main/agent_overlays_commands.cpp - the five overlay commands, over the overlay service.
//
// The service is registered by the "overlays" step; a command that runs before it answers
// "COMMON_INTERNAL".
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "overlays/commands.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

using overlays::OverlayService;
using overlays::SnapshotResult;
using overlays::ViewResult;

// A synchronous command body as the awaitable `with_service` takes.
template <class Result, class Body>
auto now(Body body) {
  // The body is kept in the closure, not in the coroutine frame, so the closure has to live until
  // the returned awaitable has finished.
  return [body = std::move(body)](OverlayService& service) mutable -> boost::asio::awaitable<Result> {
    // Runs when the awaitable is awaited, not when it is created, and then completes without
    // suspending in between.
    co_return body(service);
  };
}

}  // namespace

// Save and delete return awaitables of their own and are passed on directly; list, action and
// state are plain calls and go through now.
void Agent::register_overlays_commands() {
  using namespace overlays;
  // Resolved at each call, so registration may come before the service exists.
  const auto service = [this] { return managed_.get<OverlayService>(); };

  table_.add_async("overlays_list", shell::async_command([service] {
                     return with_service<json::OrderedValue>(
                         service(), now<ViewResult>([](OverlayService& s) { return overlays_list(s); }));
                   }));
  table_.add_async("overlays_save", shell::async_command_with<SaveArgs>([service](SaveArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](OverlayService& s) mutable {
                       return overlays_save(std::move(a), s);
                     });
                   }));
  // This closure is not mutable, so the command receives a const view of the captured arguments.
  table_.add_async("overlays_delete", shell::async_command_with<IdArgs>([service](IdArgs args) {
                     return with_service<json::OrderedValue>(service(), [args](OverlayService& s) {
                       return overlays_delete(args, s);
                     });
                   }));
  // The arguments move into the body once and are then passed as const, because the body is not
  // mutable.
  table_.add_async("overlays_action", shell::async_command_with<ActionArgs>([service](ActionArgs args) {
                     return with_service<json::Value>(
                         service(), now<SnapshotResult>([a = std::move(args)](OverlayService& s) {
                           return overlays_action(a, s);
                         }));
                   }));
  table_.add_async("overlays_state", shell::async_command_with<IdArgs>([service](IdArgs args) {
                     return with_service<json::Value>(
                         service(), now<SnapshotResult>([args](OverlayService& s) { return overlays_state(args, s); }));
                   }));
}

}  // namespace qv::app::main
