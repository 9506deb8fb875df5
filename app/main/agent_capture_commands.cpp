// main/agent_capture_commands.cpp - the capture commands, over the capture service in the managed state.
//
// The capture service is registered by the capture step; a command that runs before it (or in a
// run without a capture area) answers "COMMON_INTERNAL". A refused start or login window answers
// the capture area's own error body {"code", "checked"} as it stands, not a CommandError.
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "capture/commands/capture_commands.hpp"
#include "capture/commands/link_commands.hpp"
#include "capture/commands/login_commands.hpp"
#include "capture/service/capture_service.hpp"
#include "main/agent.hpp"
#include "main/ownership_verifier_area.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

using capture::CaptureErrorBody;
using capture::CaptureService;
using platform::CommandError;

// Binds the capture commands, which answer failures in two shapes. Start and open-login can fail
// with the capture area's error body, so they take the raw call and resolve or reject it
// themselves through answer_with_body. The others fail with a CommandError and use the usual
// command wrappers. In both groups the service is fetched from the managed state when the command
// runs, and a null one is answered before it is used.
template <class Result>
using BodyOutcome = std::expected<Result, CaptureErrorBody>;

// The outcome of a command that answers the error body, as the call's answer.
template <class Result>
void answer_with_body(qv::shell::CommandCall& call, const BodyOutcome<Result>& outcome) {
  // Success and refusal are both sent as JSON text. Only the choice between resolve and reject
  // tells the UI which one it got.
  if (outcome) {
    call.resolve(json::to_text(json::write(*outcome)));
  } else {
    call.reject(json::to_text(json::write(outcome.error())));
  }
}

// A missing service is a CommandError even for the commands that normally answer the error body,
// so it goes through the common shell answer. The value type is irrelevant, as only the error side
// is filled.
void answer_no_service(qv::shell::CommandCall& call) {
  shell::answer(call, std::expected<json::Value, CommandError>(std::unexpected(CommandError::from_code("COMMON_INTERNAL"))));
}

// The service and the call are taken by value so that they live in the coroutine frame: the shared
// pointer keeps the service alive while the start is suspended.
boost::asio::awaitable<void> run_start(std::shared_ptr<CaptureService> service, qv::shell::CommandCall call) {
  // Arguments are decoded before the service is checked, so malformed arguments get the decoder's
  // message even when no service is registered.
  std::expected<capture::CaptureStartArgs, std::string> args = shell::decode_args<capture::CaptureStartArgs>(call);
  if (!args) {
    call.reject(std::move(args.error()));
    co_return;
  }
  if (!service) {
    answer_no_service(call);
    co_return;
  }
  // Declared outside the try block because the text must outlive the exception, whose what()
  // pointer is not valid after the handler ends.
  std::string failure;
  try {
    capture::CaptureStartArgs decoded = std::move(*args);
    auto started = co_await capture::capture_start(std::move(decoded), *service);
    answer_with_body(call, started);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Reached only after an exception, since the normal path has already answered and returned.
  // Without this rejection the call would end with no answer from here.
  call.reject(shell::internal_error_json(call.name(), failure));
}

boost::asio::awaitable<void> run_open_login(std::shared_ptr<CaptureService> service, qv::shell::CommandCall call) {
  if (!service) {
    answer_no_service(call);
    co_return;
  }
  std::string failure;
  try {
    auto login = co_await capture::capture_open_login(*service);
    answer_with_body(call, login);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  call.reject(shell::internal_error_json(call.name(), failure));
}

// Stopping has no error of its own, so this adapter wraps the view in the expected type that the
// command's answer is built from. The service is held by reference and must stay alive until the
// coroutine finishes.
boost::asio::awaitable<std::expected<tiktok_capture::CaptureStatusView, CommandError>> stop_view(
    CaptureService& service) {
  tiktok_capture::CaptureStatusView view = co_await capture::capture_stop(service);
  co_return view;
}

boost::asio::awaitable<std::expected<capture::LinkTikTokReply, CommandError>> link_tiktok(
    std::shared_ptr<CaptureService> service, std::shared_ptr<capture::OwnershipVerifier> verifier) {
  // Linking needs both objects, so either one missing gives the same answer. Being parameters of
  // the coroutine, the two shared pointers keep their objects alive across the await below.
  if (!service || !verifier) co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  co_return co_await capture::capture_link_tiktok(*service, *verifier);
}

}  // namespace

void Agent::register_capture_commands() {
  using shell::async_command;
  using shell::sync_command;
  using tiktok_capture::CaptureStatusView;

  // Bound without async_command, because run_start decodes its own arguments and may reject with a
  // body that is not a CommandError.
  table_.add_async("capture_start", [this](qv::shell::CommandCall call) {
    return run_start(managed_.get<CaptureService>(), std::move(call));
  });
  table_.add_async("capture_open_login", [this](qv::shell::CommandCall call) {
    return run_open_login(managed_.get<CaptureService>(), std::move(call));
  });
  table_.add_async("capture_stop", async_command([this] {
                     return with_service<CaptureStatusView>(managed_.get<CaptureService>(), &stop_view);
                   }));
  table_.add_sync("capture_status", sync_command([this]() -> std::expected<CaptureStatusView, CommandError> {
                    const auto service = managed_.get<CaptureService>();
                    if (!service) return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
                    return capture::capture_status(*service);
                  }));
  table_.add_async("capture_link_tiktok", async_command([this] {
                     return link_tiktok(managed_.get<CaptureService>(), ownership_verifier(managed_, clock_));
                   }));
  // The bool comes from the capture area. A missing service is reported as an error, so the UI
  // cannot mistake it for a `false` answer.
  table_.add_sync("capture_link_tiktok_cancel", sync_command([this]() -> std::expected<bool, CommandError> {
                    const auto service = managed_.get<CaptureService>();
                    if (!service) return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
                    return capture::capture_link_tiktok_cancel(*service);
                  }));
}

}  // namespace qv::app::main
