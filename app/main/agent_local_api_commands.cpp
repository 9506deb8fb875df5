// main/agent_local_api_commands.cpp - the local API's commands, over the local API in the managed state.
//
// The local API is registered by its start-up step; a command that runs before it (or after its
// build failed) answers "COMMON_INTERNAL". The key commands' own failures answer their
// {"code", "details"} object. `local_api_snapshot` answers the status object the UI emitter
// sends. All run as tasks, so the key cache's SQLite calls happen on the runtime's blocking
// pool, never on the command thread.
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "local_api/key_commands.hpp"
#include "local_api/local_api.hpp"
#include "local_api/status_object.hpp"
#include "main/agent.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

using local_api::KeyCommandError;
using local_api::LocalApi;

struct CheckKeyArgs {
  std::string api_key;
};
constexpr auto json_shape(std::type_identity<CheckKeyArgs>) {
  return json::record<CheckKeyArgs>("CheckKeyArgs", json::field("apiKey", &CheckKeyArgs::api_key));
}

struct ForgetKeyArgs {
  std::string key_sha256;
};
constexpr auto json_shape(std::type_identity<ForgetKeyArgs>) {
  return json::record<ForgetKeyArgs>("ForgetKeyArgs", json::field("keySha256", &ForgetKeyArgs::key_sha256));
}

// A command that takes no arguments.
struct NoArgs {};

// Decodes the arguments, then answers with `run(api, args)` or "COMMON_INTERNAL" without a local API.
template <class Args, class Run>
boost::asio::awaitable<void> run_key_command(std::shared_ptr<LocalApi> api, qv::shell::CommandCall call, Run run) {
  std::expected<Args, std::string> args;
  if constexpr (!std::is_same_v<Args, NoArgs>) args = shell::decode_args<Args>(call);
  if (!args) {
    call.reject(std::move(args.error()));
    co_return;
  }
  if (!api) {
    shell::answer(call, std::expected<json::Value, platform::CommandError>(
                            std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"))));
    co_return;
  }
  std::string failure;
  try {
    Args decoded = std::move(*args);
    auto pending = run(*api, std::move(decoded));
    auto outcome = co_await std::move(pending);
    if (outcome) {
      call.resolve(json::to_text(*outcome));
    } else {
      call.reject(json::to_text(local_api::error_json(outcome.error())));
    }
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  call.reject(shell::internal_error_json(call.name(), failure));
}

boost::asio::awaitable<void> answer_snapshot(std::shared_ptr<LocalApi> api, qv::shell::CommandCall call,
                                             async::Runtime& runtime) {
  if (!api) {
    shell::answer(call, std::expected<json::Value, platform::CommandError>(
                            std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"))));
    co_return;
  }
  std::shared_ptr<const qv::local_api::LocalApiState> state = api->state();
  // The job is named: GCC 12 destroys a capturing lambda made inside a co_await twice, which
  // released the local API state early.
  auto job = [state] { return local_api::status_object(qv::local_api::build_local_api_snapshot(*state)); };
  auto pending = runtime.run_blocking(std::move(job));
  const json::OrderedValue status = co_await std::move(pending);
  call.resolve(json::to_text(status));
}

}  // namespace

void Agent::register_local_api_commands() {
  table_.add_async("local_api_snapshot", [this](qv::shell::CommandCall call) {
    return answer_snapshot(managed_.get<LocalApi>(), std::move(call), runtime_);
  });
  table_.add_async("local_api_check_key", [this](qv::shell::CommandCall call) {
    return run_key_command<CheckKeyArgs>(managed_.get<LocalApi>(), std::move(call), [](LocalApi& api, CheckKeyArgs args) {
      return local_api::local_api_check_key(api.keys(), std::move(args.api_key));
    });
  });
  table_.add_async("local_api_keys", [this](qv::shell::CommandCall call) {
    return run_key_command<NoArgs>(managed_.get<LocalApi>(), std::move(call), [this](LocalApi& api, NoArgs) {
      return local_api::local_api_keys(*api.state()->ports.keys, runtime_);
    });
  });
  table_.add_async("local_api_forget_key", [this](qv::shell::CommandCall call) {
    return run_key_command<ForgetKeyArgs>(managed_.get<LocalApi>(), std::move(call), [this](LocalApi& api, ForgetKeyArgs args) {
      return local_api::local_api_forget_key(*api.state()->ports.keys, runtime_, std::move(args.key_sha256));
    });
  });
}

}  // namespace qv::app::main
