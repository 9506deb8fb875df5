// tests/voice_harness.hpp - a voice service over real runtimes with scripted engines, fake
// outputs (the reader's, the actions' and every preview's), a recording runtime sink and a
// recording UI emitter.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_engine.hpp"
#include "fakes/fake_output.hpp"
#include "fakes/recording_sink.hpp"
#include "fakes/runtime_fixture.hpp"
#include "platform/events.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/testing/temp_folder.hpp"
#include "voice/service.hpp"

namespace qv::app::voice::testing {

// Every UI event, in order.
class RecordingUi final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), payload);
  }
  [[nodiscard]] std::vector<json::Value> payloads(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<json::Value> out;
    for (const auto& [event, payload] : events_) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }
  [[nodiscard]] std::size_t count(std::string_view name) const { return payloads(name).size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, json::Value>> events_;
};

// The preview outputs: each open is logged with its device and volume, then behaves as the
// scripted fake output.
struct PreviewOutputs {
  std::shared_ptr<voice_runtime::fakes::OutputLog> log = std::make_shared<voice_runtime::fakes::OutputLog>();
  std::vector<std::pair<voice_audio::DeviceSelector, float>> opened;
  std::mutex mutex;

  PreviewOutput opener() {
    return [this](const voice_audio::DeviceSelector& device, float volume)
               -> std::expected<std::unique_ptr<voice_audio::AudioOutput>, voice_core::VoiceError> {
      {
        std::lock_guard lock(mutex);
        opened.emplace_back(device, volume);
      }
      auto output = voice_runtime::fakes::fake_output_factory(log)();
      if (!output) return std::unexpected(output.error());
      return std::unique_ptr<voice_audio::AudioOutput>(std::move(*output));
    };
  }
};

// The service and its fakes; the verified Spanish pack of the runtime fixture is on disk.
struct VoiceHarness {
  VoiceHarness() { voice_runtime::fakes::install_spanish_pack(data_dir()); }

  [[nodiscard]] std::filesystem::path data_dir() const { return folder_.path() / "voice"; }

  // The service, built on first use so a test can shape the options first.
  VoiceService& service() {
    if (!service_) {
      VoiceServiceOptions options = options_;
      options.data_dir = data_dir();
      options.sink = runtime_events_;
      options.listeners = std::make_shared<ActionListeners>();
      options.ui_events = ui_;
      options.preview_output = previews_.opener();
      options.runtime_starter = [this](voice_runtime::RuntimeConfig config, std::shared_ptr<voice_runtime::EventSink> sink)
          -> std::expected<RuntimeHandle, voice_core::VoiceError> {
        config.model_base_url = model_base_url_;
        voice_runtime::RuntimeServices services;
        services.reader_output = voice_runtime::fakes::fake_output_factory(reader_log_);
        services.actions_output = voice_runtime::fakes::fake_output_factory(actions_log_);
        services.engine_factory = engines_;
        services.clock = clock_;
        return voice_runtime::start_runtime(std::move(config), std::move(sink), std::move(services));
      };
      service_ = std::make_shared<VoiceService>(std::move(options));
    }
    return *service_;
  }
  std::shared_ptr<VoiceService> shared_service() {
    (void)service();
    return service_;
  }

  RuntimeHandle start(const VoicePrefs& prefs = VoicePrefs::defaults()) {
    VoiceService& voice = service();
    voice.replace_settings(VoicePrefs::normalize(prefs));
    EXPECT_TRUE(voice.install(voice.start(voice.settings())).has_value());
    return voice.runtime();
  }

  ::qv::testing::TempFolder folder_{"qv-voice-cmd-"};
  VoiceServiceOptions options_;
  std::optional<std::string> model_base_url_;
  async::Clock* clock_ = nullptr;
  std::unique_ptr<async::VirtualClock> virtual_clock_;  // set by a test that wants it, outlives the service
  std::shared_ptr<voice_runtime::fakes::FakeFactory> engines_ = std::make_shared<voice_runtime::fakes::FakeFactory>();
  std::shared_ptr<voice_runtime::fakes::OutputLog> reader_log_ = std::make_shared<voice_runtime::fakes::OutputLog>();
  std::shared_ptr<voice_runtime::fakes::OutputLog> actions_log_ = std::make_shared<voice_runtime::fakes::OutputLog>();
  std::shared_ptr<voice_runtime::fakes::RecordingSink> runtime_events_ =
      std::make_shared<voice_runtime::fakes::RecordingSink>();
  std::shared_ptr<RecordingUi> ui_ = std::make_shared<RecordingUi>();
  PreviewOutputs previews_;
  std::shared_ptr<VoiceService> service_;
};

class CommandFixture : public ::testing::Test, public VoiceHarness {};

}  // namespace qv::app::voice::testing
