// tests/fakes/fake_engine.hpp - a scripted speech engine and an engine factory that counts loads.
//
// `FakeEngine` yields `blocks` blocks of `block_samples` samples per synthesis (or as many as
// `samples_for(text)` says), each sample 0.1, and fails when `fail_with` is set. Every call is
// counted. `FakeFactory` hands out a new FakeEngine per load, or the scripted error, and counts.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/voice_runtime/engines/engine_pool.hpp"

namespace qv::voice_runtime::fakes {

struct FakeVoice final : voice_engine::Voice {
  explicit FakeVoice(std::string n) : name(std::move(n)) {}
  std::string name;
};

class FakeEngine final : public voice_engine::TtsEngine {
 public:
  explicit FakeEngine(voice_core::Lang lang = voice_core::Lang::Es, std::uint32_t rate = 24000)
      : lang_(lang), rate_(rate) {}

  std::size_t block_samples = 2400;
  double tone_hz = 0.0;  // 0: every sample is 0.1; otherwise a sine of amplitude `tone_amplitude`
  float tone_amplitude = 0.5F;
  std::size_t blocks = 3;
  std::function<std::size_t(std::string_view)> samples_for;  // total samples; overrides blocks
  std::optional<voice_core::VoiceError> fail_with;
  std::function<void(std::size_t block)> before_block;  // a test's hook to pace the blocks
  std::function<void()> after_blocks;                   // runs once the last block has gone
  bool refuse_states = false;  // voice_from_state fails, as for a state of another engine
  std::atomic<int> syntheses = 0;
  std::atomic<int> voices_from_audio = 0;
  std::atomic<int> voices_named = 0;

  [[nodiscard]] voice_engine::EngineInfo info() const override {
    return {"fake", voice_core::DeviceSpec::cpu(), rate_, lang_};
  }

  [[nodiscard]] std::expected<voice_engine::SynthStats, voice_core::VoiceError> synthesize(
      std::string_view text, const voice_engine::VoiceRef&, const voice_core::SynthOptions&,
      const voice_engine::ChunkSink& sink) override {
    ++syntheses;
    if (fail_with) {
      return std::unexpected(*fail_with);
    }
    std::size_t total = samples_for ? samples_for(text) : block_samples * blocks;
    std::size_t delivered = 0;
    for (std::size_t i = 0; delivered < total; ++i) {
      if (before_block) {
        before_block(i);
      }
      const std::size_t n = std::min(block_samples, total - delivered);
      std::vector<float> block(n, 0.1F);
      if (tone_hz > 0.0) {
        for (std::size_t k = 0; k < n; ++k) {
          block[k] = tone_amplitude * static_cast<float>(std::sin(6.283185307179586 * tone_hz *
                                                        static_cast<double>(delivered + k) / rate_));
        }
      }
      delivered += n;
      if (!sink(block)) {
        break;
      }
    }
    if (after_blocks) {
      after_blocks();
    }
    return voice_engine::SynthStats{delivered * 1000 / rate_, 5, 7, 0.0F};
  }

  [[nodiscard]] std::expected<voice_engine::VoiceHandle, voice_core::VoiceError> voice_named(
      std::string_view name) override {
    ++voices_named;
    return std::make_shared<const FakeVoice>(std::string(name));
  }
  [[nodiscard]] std::expected<voice_engine::VoiceHandle, voice_core::VoiceError> voice_from_audio(
      std::span<const float>, std::uint32_t) override {
    ++voices_from_audio;
    return std::make_shared<const FakeVoice>("audio");
  }
  [[nodiscard]] std::expected<voice_engine::VoiceHandle, voice_core::VoiceError> voice_from_state(
      const std::filesystem::path& path) override {
    if (refuse_states) {
      return std::unexpected(voice_core::VoiceError(voice_core::Code::ModelCorrupt, path.string() + ": estado ajeno"));
    }
    return std::make_shared<const FakeVoice>(path.filename().string());
  }
  [[nodiscard]] std::expected<void, voice_core::VoiceError> save_voice_state(const voice_engine::VoiceRef&,
                                                                            const std::filesystem::path& target) override {
    std::ofstream(target, std::ios::binary) << "state of " << target.filename().string();
    return {};
  }

 private:
  voice_core::Lang lang_;
  std::uint32_t rate_;
};

class FakeFactory final : public EngineFactory {
 public:
  std::atomic<int> loads = 0;
  std::optional<voice_core::VoiceError> fail_with;
  std::function<void()> during_load;                  // runs inside each load
  std::function<void(FakeEngine&)> configure;         // shapes each engine it makes
  std::shared_ptr<FakeEngine> last;                   // the engine made last
  std::uint32_t rate = 24000;                         // of every engine it makes

  [[nodiscard]] std::expected<EngineHandle, voice_core::VoiceError> load(voice_core::Lang lang) override {
    return load_with(lang, voice_core::Quality::Fast);
  }
  [[nodiscard]] std::expected<EngineHandle, voice_core::VoiceError> load_with(voice_core::Lang lang,
                                                                              voice_core::Quality) override {
    ++loads;
    if (during_load) {
      during_load();
    }
    if (fail_with) {
      return std::unexpected(*fail_with);
    }
    auto engine = std::make_shared<FakeEngine>(lang, rate);
    if (configure) {
      configure(*engine);
    }
    last = engine;
    return engine;
  }
};

}  // namespace qv::voice_runtime::fakes
