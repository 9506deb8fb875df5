// main/later_areas.cpp - the inert stand-ins of the areas not in this build.
#include "main/later_areas.hpp"

#include "settings/settings_repository.hpp"

namespace qv::app::main {
namespace {

class InertStart final : public AreaStart {
 public:
  std::expected<void, std::string> start(StartupScope&) override { return {}; }
};

class InertStoppable final : public StoppableArea {
 public:
  std::expected<void, std::string> start(StartupScope&) override { return {}; }
  void stop() override {}
};

class InertUpdates final : public UpdatesArea {
 public:
  std::expected<void, std::string> start(StartupScope&) override { return {}; }
  bool registered() const override { return false; }
  void subscribe_policy(StartupScope&) override {}
  bool relaunch_check(StartupScope&) override { return false; }
};

class InertCapture final : public CaptureArea {
 public:
  std::expected<void, std::string> start(StartupScope&) override { return {}; }
  std::expected<void, std::string> start_gates(StartupScope&) override { return {}; }
  bool registered() const override { return false; }
  void shutdown(std::chrono::milliseconds) override {}
};

class SignedOutSession final : public SessionArea {
 public:
  boost::asio::awaitable<void> account_refresh(std::string, account::RefreshGate&) override { co_return; }
  boost::asio::awaitable<void> restore_cached_session(StartupScope&) override { co_return; }
  void spawn_restore_task(StartupScope&) override {}
};

// The language the user chose on this machine, from the setting "ui.language".
class StoredLanguage final : public PreferencesArea {
 public:
  boost::asio::awaitable<std::expected<std::string, std::string>> ui_language(StartupScope& scope) override {
    settings::SettingsRepository repository = scope.state->settings_repository;
    std::string key = "ui.language";
    auto stored = co_await repository.get(std::move(key));
    if (!stored) co_return std::unexpected(stored.error().display());
    if (!*stored || !(*stored)->is_string()) co_return std::unexpected(std::string("sin idioma guardado"));
    co_return (*stored)->get<std::string>();
  }
};

}  // namespace

LaterAreas inert_areas() {
  return LaterAreas{std::make_shared<StoredLanguage>(), std::make_shared<SignedOutSession>(),
                    std::make_shared<InertStart>(),     std::make_shared<InertUpdates>(),
                    std::make_shared<InertStart>(),     std::make_shared<InertCapture>(),
                    std::make_shared<InertStoppable>(), std::make_shared<InertStart>(),
                    std::make_shared<InertStart>(),     std::make_shared<InertStoppable>(),
                    std::make_shared<InertStart>(),     std::make_shared<InertStart>(),
                    std::make_shared<InertStart>(),     std::make_shared<InertStart>()};
}

}  // namespace qv::app::main
