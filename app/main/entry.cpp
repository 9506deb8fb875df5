// main/entry.cpp - flags, context, shell choice, the run and the way out.
#include "main/entry.hpp"

#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "main/agent.hpp"
#include "main/agent_areas.hpp"
#include "main/agent_context.hpp"
#include "qv/log/init_logging.hpp"
#include "qv/log/log.hpp"
#include "qv/shell/gtk_shell.hpp"
#include "qv/shell/headless_shell.hpp"
#include "qv/shell/test_bridge.hpp"
#include "qv/updates_core/installation.hpp"
#include "shell/app_folders.hpp"
#include "shell/config/command_guard.hpp"
#include "shell/launch_options.hpp"

namespace qv::app::main {
namespace {

bool display_present(const shell::EnvLookup& env) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const std::optional<std::string> value = env(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

std::filesystem::path own_executable(const std::vector<std::string>& args) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  return args.empty() ? std::filesystem::path("quorvane-agent") : std::filesystem::path(args.front());
}

// What other programs start: the installation's "bin" link while it names this program, since it
// stays valid when an update replaces the version folder; the program itself otherwise.
std::filesystem::path launcher_of(const std::filesystem::path& executable) {
  const auto at = updates_core::read_installation(executable);
  if (!at) return executable;
  std::error_code error;
  return std::filesystem::equivalent(at->launcher(), executable, error) ? at->launcher() : executable;
}

// One run of the shell with a fresh agent.
std::expected<int, qv::shell::Error> run_once(qv::shell::ShellHost& shell, const shell_config::AppContext& context,
                                              const CaptureSite& site, const std::string& overlay_cdn_base,
                                              const std::optional<std::string>& voice_models_base,
                                              const KitSource& kit_source, const UpdatesConfig& updates,
                                              AgentOptions options) {
  // Fresh areas for each run: a session area keeps the service of the run that built it.
  options.areas = agent_areas(site, overlay_cdn_base, voice_models_base, kit_source, updates);
  Agent agent(shell, std::move(options));
  agent.install([&](qv::shell::CommandDispatcher table) {
    return shell_config::guard_commands(context.permissions, std::move(table));
  });
  std::unique_ptr<qv::shell::TestBridge> bridge;
  std::expected<int, qv::shell::Error> code = shell.run([&]() -> std::expected<void, std::string> {
    std::expected<void, std::string> done = agent.setup();
    if (!done) return done;
    if (std::optional<std::filesystem::path> file = qv::shell::test_bridge_file_from_environment()) {
      auto started = qv::shell::TestBridge::start(shell, *file);
      if (!started) return std::unexpected(started.error().message());
      bridge = std::move(*started);
    }
    return {};
  });
  bridge.reset();
  agent.shutdown();
  if (code && *code == qv::shell::kRestartExitCode) {
    if (std::optional<int> status = agent.finish_restart()) return *status;
  }
  return code;
}

// One instance per data folder: a later launch with the same folder hands over to the agent that
// runs on it.
qv::shell::ShellConfig shell_for(const shell_config::AppContext& context, std::vector<std::string> args,
                                 const std::filesystem::path& root) {
  qv::shell::ShellConfig config = shell_config::make_shell_config(context, std::move(args));
  config.instance_scope = root.string();
  return config;
}

// The desktop hands "quorvane://" links to this program: its own entry in the user's folders
// (apart from an installed launcher's, which it would otherwise hide), made the default handler.
std::optional<qv::shell::UrlSchemeRegistration> url_handler(const shell_config::AppContext& context,
                                                           const std::filesystem::path& executable) {
  std::expected<qv::shell::XdgFolders, qv::shell::Error> folders = qv::shell::xdg_folders_from_environment();
  if (!folders) return std::nullopt;
  return qv::shell::UrlSchemeRegistration{"quorvane-url-handler.desktop", context.config.identity.product_name,
                                          executable, context.config.deep_link_schemes(), std::move(*folders)};
}

// A start-up that stops before the agent exists: the reason goes to the error stream and, when
// the folders can be made, to the day's log file.
void refuse_start(const std::filesystem::path& root, const std::string& reason) {
  fmt::print(stderr, "Failed to setup app: {}\n", reason);
  const shell::AppFolders folders = shell::folders_under(root);
  if (!shell::create_app_folders(folders)) return;
  std::expected<log::LogGuard, log::Error> logging = log::init_logging(folders.logs_dir);
  if (!logging) return;
  log::Target{"agent"}.error("agent.start_refused", {{"reason", reason}});
}

}  // namespace

int run_application(std::vector<std::string> args) {
  std::expected<shell_config::AppContext, std::string> context = build_context_on_own_thread();
  if (!context) {
    fmt::print(stderr, "error al construir el contexto de la aplicación: {}\n", context.error());
    return 101;
  }
  const shell::EnvLookup env = shell::process_environment();
  std::expected<std::filesystem::path, std::string> root = shell::xdg_root_folder(env);
  if (!root) {
    fmt::print(stderr, "Failed to setup app: {}\n", root.error());
    return 1;
  }
  std::expected<std::string, std::string> api_base_url = cloud_base_url(*context, env);
  if (!api_base_url) {
    refuse_start(*root, api_base_url.error());
    return 1;
  }
  allow_images_from_cloud(*context, *api_base_url);
  std::expected<std::string, std::string> overlay_cdn_base = overlay_cdn_base_url(*context, env);
  if (!overlay_cdn_base) {
    refuse_start(*root, overlay_cdn_base.error());
    return 1;
  }
  std::expected<std::optional<std::string>, std::string> voice_models_base = voice_models_base_url(env);
  if (!voice_models_base) {
    refuse_start(*root, voice_models_base.error());
    return 1;
  }
  std::expected<KitSource, std::string> kits = kit_source(*context, env);
  if (!kits) {
    refuse_start(*root, kits.error());
    return 1;
  }
  AgentOptions options;
  options.version = context->config.identity.version;
  options.api_base_url = std::move(*api_base_url);
  options.roblox_web_host = context->config.deployment.roblox_web_host;
  options.cdn_base_url = "https://" + context->config.deployment.cdn_host;
  options.root = *root;
  options.executable = own_executable(args);
  options.launcher = launcher_of(options.executable);
  options.arguments = args;
  options.launch = shell::parse_launch_options(args);
  options.url_handler = url_handler(*context, options.launcher);
  const CaptureSite site = capture_site(env);
  UpdatesConfig updates;
  updates.plugins = context->config.plugins;
  updates.loopback_cloud = loopback_api_override(options.api_base_url).has_value();
  updates.standin_public_key = env(kUpdaterPubkeyVariable);

  std::expected<int, qv::shell::Error> code = std::unexpected(qv::shell::Error{qv::shell::Code::DisplayUnavailable, ""});
  if (display_present(env)) {
    qv::shell::GtkShell gtk(shell_for(*context, args, *root));
    code = run_once(gtk, *context, site, *overlay_cdn_base, *voice_models_base, *kits, updates, options);
  }
  if (!code && code.error().code == qv::shell::Code::DisplayUnavailable) {
    qv::shell::HeadlessShell headless(shell_for(*context, args, *root));
    code = run_once(headless, *context, site, *overlay_cdn_base, *voice_models_base, *kits, updates, options);
  }
  if (code) return *code;
  if (code.error().code == qv::shell::Code::SetupFailed) {
    fmt::print(stderr, "Failed to setup app: {}\n", code.error().detail);
  } else {
    fmt::print(stderr, "error al iniciar el agente de Quorvane: {}\n", code.error().message());
  }
  return 1;
}

}  // namespace qv::app::main
