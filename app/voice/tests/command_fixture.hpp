// tests/command_fixture.hpp - a voice service over real runtimes for the command tests: the
// Spanish fast pack of the runtime's fixture catalogue in its voice folder, fake engines, a fake
// sound host and recorded runtime and UI events; an asynchronous runtime to run the commands on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_engine.hpp"
#include "fakes/recording_sink.hpp"
#include "fakes/runtime_fixture.hpp"
#include "platform/events.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_audio/fake_host.hpp"
#include "settings/settings_repository.hpp"
#include "voice/service.hpp"
#include "voice/settings.hpp"

namespace qv::app::voice::test {

struct RecordingEmitter final : platform::UiEventSink {
  void emit(std::string_view name, const json::Value& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(name, payload);
  }
  [[nodiscard]] std::vector<std::string> names() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events) out.push_back(name);
    return out;
  }
  mutable std::mutex mutex;
  std::vector<std::pair<std::string, json::Value>> events;
};

class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture() {
    voice_runtime::fakes::install_spanish_pack(data_dir());
    VoiceServiceOptions options;
    options.data_dir = data_dir();
    options.sink = sink_;
    options.ui_events = emitter_;
    options.listeners = std::make_shared<ActionListeners>();
    options.runtime_starter = [this](voice_runtime::RuntimeConfig config,
                                     std::shared_ptr<voice_runtime::EventSink> sink)
        -> std::expected<RuntimeHandle, voice_core::VoiceError> {
      voice_runtime::RuntimeServices services;
      services.audio_host = std::make_shared<voice_audio::FakeHost>();
      services.engine_factory = engines_;
      return voice_runtime::start_runtime(std::move(config), std::move(sink), std::move(services));
    };
    service_ = std::make_shared<VoiceService>(std::move(options));
  }

  [[nodiscard]] std::filesystem::path data_dir() const { return folder_.path() / "voice"; }

  // Starts and installs the first runtime with `prefs`.
  RuntimeHandle start(VoicePrefs prefs = VoicePrefs::defaults()) {
    prefs = VoicePrefs::normalize(std::move(prefs));
    service_->replace_settings(prefs);
    EXPECT_TRUE(service_->install(service_->start(prefs)).has_value());
    return service_->runtime();
  }

  template <class Awaitable>
  auto run(Awaitable awaitable) {
    return async::block_on(runtime_, std::move(awaitable));
  }

  // The settings table of a database of the test's own, opened on first use.
  settings::SettingsRepository repo() {
    if (!database_) database_.emplace(db::open_database(folder_.path() / "agent.db", runtime_).value());
    return settings::SettingsRepository(*database_, [] { return 7; });
  }
  // The stored voice settings; none when nothing was saved.
  std::optional<VoicePrefs> stored_settings() {
    settings::SettingsRepository table = repo();
    std::string key(kVoiceSettingsKey);
    auto value = run(table.get(std::move(key))).value();
    if (!value) return std::nullopt;
    return VoicePrefs::normalize(read_voice_prefs(*value).value());
  }

  ::qv::testing::TempFolder folder_{"qv-voice-cmd-"};
  std::shared_ptr<voice_runtime::fakes::FakeFactory> engines_ = std::make_shared<voice_runtime::fakes::FakeFactory>();
  std::shared_ptr<voice_runtime::fakes::RecordingSink> sink_ = std::make_shared<voice_runtime::fakes::RecordingSink>();
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  async::Runtime runtime_;
  std::optional<db::Database> database_;
  std::shared_ptr<VoiceService> service_;
};

// The keys of an object, in its order.
template <class Json>
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace qv::app::voice::test
