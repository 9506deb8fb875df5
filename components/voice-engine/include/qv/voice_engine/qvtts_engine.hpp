// qv/voice_engine/qvtts_engine.hpp - the speech engine's safe wrapper and its device list.
//
// `QvttsEngine` owns one native engine context: it resolves and names the compute device, checks
// every input before it reaches the native code, caches named voices, turns the engine's codes
// and last-error texts into `VoiceError`s and measures each synthesis. The engine's and the
// tensor runtime's log lines go to the target "voice_native" (installed once per process by
// `install_log_bridges`, which `load` and `list_compute_devices` call first).
//
// Usage:
//   auto engine = QvttsEngine::load({.model_path = m, .voices_path = v, .device = DeviceSpec::cpu()});
//   auto stats = (*engine)->synthesize("Hola.", VoiceRef{std::string("alba")}, {}, sink);
//
// Lives on: any thread; the voice cache has its own mutex (held for a whole named-voice load, so
// two threads asking one new name load it once); the native context serialises synthesis.
// Errors: qv::voice_core::VoiceError.
#pragma once

#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_engine/compute_device.hpp"
#include "qv/voice_engine/tts_engine.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct qvt_context;
struct qvt_voice;

namespace qv::voice_engine {

struct QvttsLoadRequest {
  std::filesystem::path model_path;
  std::optional<std::filesystem::path> voices_path;  // without it no named voice can be loaded
  voice_core::DeviceSpec device = voice_core::DeviceSpec::automatic();
  bool flash_attn = true;
  voice_core::Lang lang = voice_core::Lang::Es;
  std::int32_t n_threads = 0;  // compute threads; 0 takes the engine's default
};

// A loaded voice; its native handle is released when the last holder lets go.
class QvttsVoice final : public Voice {
 public:
  QvttsVoice(std::optional<std::string> name, qvt_voice* voice) : name_(std::move(name)), voice_(voice) {}
  ~QvttsVoice() override;
  QvttsVoice(const QvttsVoice&) = delete;
  QvttsVoice& operator=(const QvttsVoice&) = delete;

  [[nodiscard]] const std::optional<std::string>& name() const { return name_; }
  [[nodiscard]] const qvt_voice* native() const { return voice_; }

 private:
  std::optional<std::string> name_;  // absent for voices made from audio or a state file
  qvt_voice* voice_;
};

class QvttsEngine final : public TtsEngine {
 public:
  [[nodiscard]] static std::expected<std::shared_ptr<QvttsEngine>, voice_core::VoiceError> load(
      const QvttsLoadRequest& request);
  ~QvttsEngine() override;
  QvttsEngine(const QvttsEngine&) = delete;
  QvttsEngine& operator=(const QvttsEngine&) = delete;

  [[nodiscard]] EngineInfo info() const override;
  [[nodiscard]] std::expected<SynthStats, voice_core::VoiceError> synthesize(std::string_view text,
                                                                             const VoiceRef& voice,
                                                                             const voice_core::SynthOptions& options,
                                                                             const ChunkSink& sink) override;
  [[nodiscard]] std::expected<VoiceHandle, voice_core::VoiceError> voice_named(std::string_view name) override;
  [[nodiscard]] std::expected<VoiceHandle, voice_core::VoiceError> voice_from_audio(
      std::span<const float> samples, std::uint32_t sample_rate) override;
  [[nodiscard]] std::expected<VoiceHandle, voice_core::VoiceError> voice_from_state(
      const std::filesystem::path& path) override;
  [[nodiscard]] std::expected<void, voice_core::VoiceError> save_voice_state(
      const VoiceRef& voice, const std::filesystem::path& target) override;

  // A name through `voice_named`; a handle only when this engine's kind.
  [[nodiscard]] std::expected<std::shared_ptr<const QvttsVoice>, voice_core::VoiceError> as_qvtts_voice(
      const VoiceRef& voice);

 private:
  QvttsEngine(qvt_context* ctx, voice_core::DeviceSpec device, std::uint32_t sample_rate, voice_core::Lang lang,
              std::optional<std::string> voices_path);

  qvt_context* ctx_;
  voice_core::DeviceSpec device_;
  std::uint32_t sample_rate_;
  voice_core::Lang lang_;
  std::optional<std::string> voices_path_;
  std::mutex voices_mutex_;  // held for a whole named-voice load
  std::map<std::string, std::shared_ptr<const QvttsVoice>, std::less<>> voices_;
};

// The runtime's compute devices in enumeration order; the CPU's memory from /proc/meminfo.
[[nodiscard]] std::vector<ComputeDevice> list_compute_devices();

// The device a backend name stands for: trimmed, ASCII case ignored; "cpu", "metal", "mtl0",
// "cuda"/"vulkan" with an optional "+" and a u32 index; none for anything else.
[[nodiscard]] std::optional<voice_core::DeviceSpec> device_spec_from_name(std::string_view name);

// The wanted device among the listed ones: Auto takes the first known discrete GPU, else the first
// known integrated one, else the CPU; Cpu needs no listing; Metal matches any Metal index.
[[nodiscard]] std::expected<voice_core::DeviceSpec, voice_core::VoiceError> resolve_device(
    const voice_core::DeviceSpec& wanted, std::span<const ComputeDevice> devices);

// "CPU", "MTL0", "CUDA<n>" or "Vulkan<n>".
[[nodiscard]] std::string backend_device_name(const voice_core::DeviceSpec& device);

// Routes the engine's and the runtime's log lines to "voice_native"; runs once per process.
void install_log_bridges();

// The log callbacks handed to the runtime (levels 1 debug .. 4 error) and to the engine (1 info,
// 2 warning, 3 error).
void runtime_log_bridge(int level, const char* text);
void qvtts_log_bridge(int level, const char* text);

}  // namespace qv::voice_engine
