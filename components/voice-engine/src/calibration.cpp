// qv/voice_engine/calibration.cpp - medians, the device choice, the fingerprint and the file.
#include "qv/voice_engine/calibration.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "sha256.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>

namespace qv::voice_engine {
namespace {

namespace fs = std::filesystem;
using voice_core::DeviceSpec;

// Entries are looked up by position through voice_core::lang_index, so their order has to follow
// that index. std::array accepts fewer initialisers than its size, so a language added without a
// sentence here would still compile and get an empty text.
constexpr std::array<std::string_view, voice_core::kLangCount> kSentences = {
    "Gracias por seguirme, ahora leo tu mensaje en voz alta.",
    "Thanks for the follow, now I will read your message out loud.",
    "Obrigado por me seguir, agora leio sua mensagem em voz alta.",
    "Merci de me suivre, je lis maintenant ton message à voix haute.",
    "Danke fürs Folgen, jetzt lese ich deine Nachricht laut vor.",
    "Grazie per avermi seguito, ora leggo il tuo messaggio ad alta voce.",
    "Bedankt voor het volgen, nu lees ik je bericht hardop voor.",
};

// A GPU wins only when its real-time factor is at most 85% of the CPU's. With a CPU at 0.40 the
// limit is 0.34, so a GPU at 0.30 is chosen and one at 0.36 loses to the CPU.
constexpr float kGpuShare = 0.85F;
// Stored files are a few hundred bytes; a huge file is not one of ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// The optional is tested before it is read, and the comparison also rejects zero, negative and NaN
// factors.
bool usable(const DeviceScore& score) { return !score.error && score.rtf && *score.rtf > 0.0F; }

// Auto counts as neither GPU nor CPU, so pick_best_device passes over a score that carries it.
bool is_gpu(const DeviceSpec& device) {
  return device.kind == DeviceSpec::Kind::Metal || device.kind == DeviceSpec::Kind::Cuda ||
         device.kind == DeviceSpec::Kind::Vulkan;
}

}  // namespace

std::string_view calibration_text(voice_core::Lang lang) { return kSentences[voice_core::lang_index(lang)]; }

// Sorts a copy of the finite values, so the caller's span keeps its order; {0.5, NaN, 0.3} becomes
// {0.3, 0.5} and gives 0.4.
std::optional<float> median_finite(std::span<const float> values) {
  std::vector<float> finite;
  for (const float value : values) {
    // A NaN has no place in the ordering that sort requires, and an infinite value would distort
    // the mean of the middle pair.
    if (std::isfinite(value)) finite.push_back(value);
  }
  if (finite.empty()) return std::nullopt;
  std::ranges::sort(finite);
  const std::size_t middle = finite.size() / 2;
  if (finite.size() % 2 == 1) return finite[middle];
  return (finite[middle - 1] + finite[middle]) * 0.5F;
}

// When no factor is finite, rtf stays empty and usable() later drops the score, even though no
// error is set here.
DeviceScore score_from_runs(const DeviceSpec& device, std::uint64_t load_ms, std::span<const float> rtfs,
                            std::span<const float> first_chunk_ms) {
  DeviceScore score;
  score.device = device;
  score.load_ms = load_ms;
  score.rtf = median_finite(rtfs);
  // Converting a negative float to an unsigned integer is undefined, hence the sign test; 149.9 ms
  // is stored as 149.
  if (const std::optional<float> first = median_finite(first_chunk_ms); first && *first >= 0.0F) {
    score.first_chunk_ms = static_cast<std::uint64_t>(std::trunc(*first));
  }
  return score;
}

std::optional<DeviceSpec> pick_best_device(std::span<const DeviceScore> scores) {
  const DeviceScore* gpu = nullptr;
  const DeviceScore* cpu = nullptr;
  for (const DeviceScore& score : scores) {
    if (!usable(score)) continue;
    // The strict comparison keeps the earlier GPU when two have equal factors, so the order of the
    // scores decides ties.
    if (is_gpu(score.device) && (gpu == nullptr || *score.rtf < *gpu->rtf)) gpu = &score;
    if (score.device.kind == DeviceSpec::Kind::Cpu && cpu == nullptr) cpu = &score;
  }
  if (gpu == nullptr && cpu == nullptr) return std::nullopt;
  if (gpu == nullptr) return DeviceSpec::cpu();
  if (cpu == nullptr) return gpu->device;
  if (*gpu->rtf <= kGpuShare * *cpu->rtf) return gpu->device;
  return DeviceSpec::cpu();
}

std::string calibration_fingerprint(const voice_core::HardwareInfo& hardware, std::string_view model_sha256,
                                    std::string_view engine_version) {
  // Free memory changes from one probe to the next. Clearing it on a copy lets the same machine,
  // model and engine give the same fingerprint, so a stored calibration can be found again.
  voice_core::HardwareInfo stable = hardware;
  stable.ram_available_mb = 0;
  for (voice_core::GpuInfo& gpu : stable.gpus) gpu.vram_free_mb.reset();
  detail::Sha256 hash;
  hash.update(json::to_text(json::write(stable)));
  // The zero byte separates the parts, so moving characters from one to the next changes the hash.
  // The explicit length is needed because a string_view built from the literal alone would be
  // empty.
  hash.update(std::string_view("\0", 1));
  hash.update(model_sha256);
  hash.update(std::string_view("\0", 1));
  hash.update(engine_version);
  return hash.finish_hex();
}

fs::path calibration_path(const fs::path& dir, std::string_view fingerprint) {
  return dir / ("calibration-" + std::string(fingerprint) + ".json");
}

std::string calibration_file_text(const Calibration& calibration) { return json::write(calibration).dump(2); }

// Every failure, from an absent file to malformed JSON, gives an empty result, so the caller sees
// simply that nothing is stored.
std::optional<Calibration> read_stored_calibration(const fs::path& dir, std::string_view fingerprint) {
  const fs::path path = calibration_path(dir, fingerprint);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  // The size is checked before the file is loaded whole into memory.
  if (error || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto stored = json::read_text<Calibration>(text);
  // The fingerprint inside the file must agree too, so a calibration copied or renamed to another
  // machine's file name is not accepted.
  if (!stored || stored->version != kCalibrationVersion || stored->fingerprint != fingerprint) return std::nullopt;
  return *stored;
}

std::expected<void, voice_core::VoiceError> write_calibration(const fs::path& dir, const Calibration& calibration) {
  std::error_code created;
  fs::create_directories(dir, created);
  if (created) return std::unexpected(voice_core::VoiceError::from_io(created));
  // The text is built before the file is opened, since opening truncates it; a serialising failure
  // leaves an earlier calibration untouched.
  std::string text;
  try {
    text = calibration_file_text(calibration);
  } catch (const std::exception& serialiser) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::Io, serialiser.what()));
  }
  // Streams report failure without a cause, so errno is cleared first to keep a stale value out of
  // the error; EIO stands in when nothing set it.
  errno = 0;
  std::ofstream out(calibration_path(dir, calibration.fingerprint), std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, and doing it here makes a late write failure visible, which the
  // destructor would swallow.
  if (out) out.close();
  if (!out) {
    return std::unexpected(
        voice_core::VoiceError::from_io(std::error_code(errno != 0 ? errno : EIO, std::generic_category())));
  }
  return {};
}

}  // namespace qv::voice_engine
