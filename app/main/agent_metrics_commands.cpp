// main/agent_metrics_commands.cpp - the metrics screens' commands, over the auth service.
//
// The commands keep no state: each one takes the registered auth service (its API client and
// token manager) when it is called. The gifters' avatars are judged against the API client's
// base URL and the build's CDN; the CSV export asks through the shell's save dialog, proposes the
// XDG Downloads folder and names its file in local time.
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "metrics/commands/analytics_commands.hpp"
#include "metrics/commands/detail_commands.hpp"
#include "metrics/commands/export_commands.hpp"
#include "metrics/commands/live_now_commands.hpp"
#include "metrics/commands/lives_commands.hpp"
#include "qv/async/oneshot.hpp"
#include "qv/shell/dialogs.hpp"
#include "qv/shell/shell_host.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

namespace cloud = platform::cloud;

// The shell's save dialog; its answer comes back on the main thread through a one-shot channel.
metrics::SaveDialog save_dialog(qv::shell::ShellHost& shell) {
  // The closure is itself a coroutine, so the captured shell reference lives in the closure object
  // and not in the coroutine frame. The SaveDialog must stay alive while its answer is awaited,
  // and the shell must outlive both. The request is a parameter, so the frame owns it and its
  // strings can be moved out.
  return [&shell](metrics::SaveDialogRequest request) -> boost::asio::awaitable<std::optional<std::filesystem::path>> {
    qv::shell::FileDialogOptions options;
    options.kind = qv::shell::FileDialogKind::SaveFile;
    options.title = std::move(request.title);
    // Builds one filter holding one extension, both taken from the request.
    options.filters.push_back(qv::shell::FileFilter{std::move(request.filter_name), {std::move(request.extension)}});
    options.default_name = std::move(request.default_name);
    // A request without a start folder becomes an empty path, since the option is a plain path and
    // not an optional.
    options.start_folder = request.start_folder.value_or(std::filesystem::path());
    // The dialog reports through a callback, while this coroutine needs something to await; the
    // channel joins the two. It is made before the dialog is shown because the callback has to own
    // the sending end.
    auto [tx, rx] = async::oneshot<std::optional<std::filesystem::path>>();
    shell.show_file_dialog(std::move(options), [tx = std::move(tx)](std::optional<std::filesystem::path> path) mutable {
      tx.send(std::move(path));
    });
    // The two optionals mean different things: the outer one is empty when the channel delivers no
    // message, the inner one when the dialog reported no path.
    std::optional<std::optional<std::filesystem::path>> chosen = co_await rx.recv();
    // Both empty cases become one answer. No message gives nullopt, a message holding nullopt
    // gives nullopt, and a message holding /tmp/a.csv gives that path, so the exporter has a
    // single case to handle.
    co_return chosen ? std::move(*chosen) : std::nullopt;
  };
}

// Turns Unix milliseconds into broken-down time in the process's time zone.
std::tm local_time(std::int64_t unix_ms) {
  // Integer division drops the fraction and rounds toward zero: 1999 ms gives second 1, and -1500
  // ms gives second -1.
  const auto seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm local{};
  // The _r variant writes into the caller's own struct, so concurrent calls do not overwrite a
  // shared static result as they could with localtime.
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

void Agent::register_metrics_commands() {
  using shell::async_command;
  using shell::async_command_with;

  // Looked up at each call, so a handler uses the auth service registered at that moment.
  const auto auth = [this] { return managed_.get<auth::AuthService>(); };

  // The inner closure receives the auth service by value and moves it into the command, which then
  // owns what it needs for as long as it runs. The arguments are copied into the closure, and
  // mutable lets them be moved on from there.
  table_.add_async("metrics_lives_list",
                   async_command_with<metrics::LivesListArgs>([auth](metrics::LivesListArgs args) {
                     return with_service<metrics::LivesView>(auth(), [args](auth::AuthService service) mutable {
                       return metrics::metrics_lives_list(std::move(args), std::move(service));
                     });
                   }));
  // Detail, minutes and games of a live share one arguments type and differ in the command called
  // and the answer type.
  table_.add_async("metrics_live_detail", async_command_with<metrics::LiveIdArgs>([auth](metrics::LiveIdArgs args) {
                     return with_service<cloud::LiveDetail>(auth(), [args](auth::AuthService service) mutable {
                       return metrics::metrics_live_detail(std::move(args), std::move(service));
                     });
                   }));
  table_.add_async("metrics_live_minutes", async_command_with<metrics::LiveIdArgs>([auth](metrics::LiveIdArgs args) {
                     return with_service<cloud::LiveMinutes>(auth(), [args](auth::AuthService service) mutable {
                       return metrics::metrics_live_minutes(std::move(args), std::move(service));
                     });
                   }));
  table_.add_async("metrics_top_gifters",
                   async_command_with<metrics::TopGiftersArgs>([this, auth](metrics::TopGiftersArgs args) {
                     // The CDN base is copied from the options when the command is called, so the
                     // inner closure does not reach back into the agent for it.
                     return with_service<cloud::TopGiftersPage>(
                         auth(), [args, cdn = options_.cdn_base_url](auth::AuthService service) mutable {
                           // Must be built before the next statement: it reads the base URL from
                           // the service, which is then moved away. Written inline among the
                           // call's arguments, it could read a moved-from service, because
                           // argument evaluation order is not fixed.
                           metrics::AvatarUrls avatars(service.api.base_url(), cdn);
                           return metrics::metrics_top_gifters(std::move(args), std::move(service), std::move(avatars));
                         });
                   }));
  table_.add_async("metrics_live_games", async_command_with<metrics::LiveIdArgs>([auth](metrics::LiveIdArgs args) {
                     return with_service<cloud::LiveGamesResponse>(auth(), [args](auth::AuthService service) mutable {
                       return metrics::metrics_live_games(std::move(args), std::move(service));
                     });
                   }));
  // With no arguments to hand over, the closure captures nothing and just passes the service on.
  table_.add_async("metrics_games_totals", async_command([auth] {
                     return with_service<cloud::GamesTotalsResponse>(auth(), [](auth::AuthService service) {
                       return metrics::metrics_games_totals(std::move(service));
                     });
                   }));
  table_.add_async(
      "metrics_compare_lives", async_command_with<metrics::CompareLivesArgs>([auth](metrics::CompareLivesArgs args) {
        return with_service<cloud::CompareLivesResponse>(auth(), [args](auth::AuthService service) mutable {
          return metrics::metrics_compare_lives(std::move(args), std::move(service));
        });
      }));
  table_.add_async(
      "metrics_compare_games", async_command_with<metrics::CompareGamesArgs>([auth](metrics::CompareGamesArgs args) {
        return with_service<cloud::CompareGamesResponse>(auth(), [args](auth::AuthService service) mutable {
          return metrics::metrics_compare_games(std::move(args), std::move(service));
        });
      }));
  table_.add_async("metrics_live_now", async_command([auth] {
                     return with_service<cloud::LiveNow>(auth(), [](auth::AuthService service) {
                       return metrics::metrics_live_now(std::move(service));
                     });
                   }));
  // Answers a type of the metrics module itself, where most commands here return the cloud
  // response types.
  table_.add_async("metrics_flags", async_command([auth] {
                     return with_service<metrics::MetricsFlags>(
                         auth(), [](auth::AuthService service) { return metrics::metrics_flags(std::move(service)); });
                   }));
  table_.add_async(
      "metrics_export_csv", async_command_with<metrics::ExportArgs>([this, auth](metrics::ExportArgs args) {
        return with_service<metrics::ExportOutcome>(auth(), [this, args](auth::AuthService service) mutable {
          // The context gathers what the export needs from the agent. The folder and the local
          // time are closures, so they are read when the export asks for them and not when the
          // command starts. The runtime, the clock and the captured pointer all refer to the
          // agent, which must outlive a running export.
          metrics::ExportContext context{
              .service = std::move(service),
              .dialog = save_dialog(shell_),
              .downloads_dir = [this] { return downloads_.downloads_dir(); },
              .local_time = [this] { return local_time(clock_.now_ms()); },
              .runtime = &runtime_,
              .clock = &clock_,
              .timeout_ms = metrics::kExportTimeoutMs,
          };
          // The context is a local of this closure, so it is moved into the command; the export
          // may still be running after the closure has returned its awaitable.
          return metrics::metrics_export_csv(std::move(args), std::move(context));
        });
      }));
}

}  // namespace qv::app::main
