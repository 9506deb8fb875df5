// qv/voice_runtime/voices/clone_info.hpp - the cloning record "clone.json" of a cloned voice.
//
// It names the quality of the profile's voice states, the states made at other qualities, and
// what the enrolment recorded (takes, chosen take, A/B sample, report), which this system only
// reads and writes back. Every key may be missing when read; `states` is written in language and
// quality order; every name it holds must be a bare file name of the voice folder.
// Lives on: any thread (pure functions; read_clone_info reads the file).
// Errors: qv::voice_core::VoiceError (Io, InvalidInput "clone.json inválido").
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace qv::voice_runtime {

enum class SimilarityLevel : std::uint8_t { Low = 0, Some = 1, Good = 2, High = 3 };
constexpr auto json_shape(std::type_identity<SimilarityLevel>) {
  return json::enumeration<SimilarityLevel>({{"low", SimilarityLevel::Low},
                                             {"some", SimilarityLevel::Some},
                                             {"good", SimilarityLevel::Good},
                                             {"high", SimilarityLevel::High}});
}

enum class MicVerdict : std::uint8_t { Good = 0, Acceptable = 1, Bad = 2 };
constexpr auto json_shape(std::type_identity<MicVerdict>) {
  return json::enumeration<MicVerdict>(
      {{"good", MicVerdict::Good}, {"acceptable", MicVerdict::Acceptable}, {"bad", MicVerdict::Bad}});
}

enum class MicCode : std::uint8_t { NoSpeech = 0, TooNoisy = 1, Noisy = 2, TooQuiet = 3, TooLoud = 4, Clipping = 5 };
constexpr auto json_shape(std::type_identity<MicCode>) {
  return json::enumeration<MicCode>({{"no_speech", MicCode::NoSpeech},
                                     {"too_noisy", MicCode::TooNoisy},
                                     {"noisy", MicCode::Noisy},
                                     {"too_quiet", MicCode::TooQuiet},
                                     {"too_loud", MicCode::TooLoud},
                                     {"clipping", MicCode::Clipping}});
}

struct TakeInfo {
  std::uint64_t source_start_ms = 0;
  std::uint64_t source_end_ms = 0;
  std::uint64_t duration_ms = 0;
  std::uint64_t speech_ms = 0;
  std::uint64_t clipped = 0;
  float snr_db = 0.0F;
  float speech_rms_db = 0.0F;
  bool meets_min = false;
  float score = 0.0F;
  friend bool operator==(const TakeInfo&, const TakeInfo&) = default;
};

constexpr auto json_shape(std::type_identity<TakeInfo>) {
  using json::field;
  using T = TakeInfo;
  return json::record<T>("TakeInfo", field("source_start_ms", &T::source_start_ms),
                         field("source_end_ms", &T::source_end_ms), field("duration_ms", &T::duration_ms),
                         field("speech_ms", &T::speech_ms), field("clipped", &T::clipped), field("snr_db", &T::snr_db),
                         field("speech_rms_db", &T::speech_rms_db), field("meets_min", &T::meets_min),
                         field("score", &T::score));
}

struct Similarity {
  float cosine = 0.0F;
  std::uint8_t percent = 0;
  SimilarityLevel level = SimilarityLevel::Low;
  friend bool operator==(const Similarity&, const Similarity&) = default;
};

constexpr auto json_shape(std::type_identity<Similarity>) {
  return json::record<Similarity>("Similarity", json::field("cosine", &Similarity::cosine),
                                  json::field("percent", &Similarity::percent), json::field("level", &Similarity::level));
}

struct TakeRecord {
  std::string file;
  TakeInfo info;
  std::optional<Similarity> similarity;
  std::optional<std::string> clone_file;
  friend bool operator==(const TakeRecord&, const TakeRecord&) = default;
};

constexpr auto json_shape(std::type_identity<TakeRecord>) {
  using T = TakeRecord;
  return json::record<T>("TakeRecord", json::field("file", &T::file), json::field("info", &T::info),
                         json::field("similarity", &T::similarity), json::field("clone_file", &T::clone_file));
}

struct AbRecord {
  std::string text;
  std::string original;
  std::string clone;
  voice_core::Quality quality = voice_core::Quality::Fast;
  friend bool operator==(const AbRecord&, const AbRecord&) = default;
};

constexpr auto json_shape(std::type_identity<AbRecord>) {
  using A = AbRecord;
  return json::record<A>("AbRecord", json::field("text", &A::text), json::field("original", &A::original),
                         json::field("clone", &A::clone), json::field("quality", &A::quality));
}

struct MicReport {
  MicVerdict verdict = MicVerdict::Good;
  std::vector<MicCode> codes;
  std::uint64_t duration_ms = 0;
  std::uint64_t speech_ms = 0;
  float noise_floor_db = 0.0F;
  float speech_rms_db = 0.0F;
  float peak_db = 0.0F;
  float snr_db = 0.0F;
  float clipping_ratio = 0.0F;
  bool denoise_recommended = false;
  friend bool operator==(const MicReport&, const MicReport&) = default;
};

constexpr auto json_shape(std::type_identity<MicReport>) {
  using json::field;
  using M = MicReport;
  return json::record<M>("MicReport", field("verdict", &M::verdict), field("codes", &M::codes),
                         field("duration_ms", &M::duration_ms), field("speech_ms", &M::speech_ms),
                         field("noise_floor_db", &M::noise_floor_db), field("speech_rms_db", &M::speech_rms_db),
                         field("peak_db", &M::peak_db), field("snr_db", &M::snr_db),
                         field("clipping_ratio", &M::clipping_ratio),
                         field("denoise_recommended", &M::denoise_recommended));
}

struct CloneReport {
  MicReport mic;
  std::string denoiser;
  float snr_after_db = 0.0F;
  std::uint32_t pauses_shortened = 0;
  std::string embedder;
  std::uint64_t clone_ms = 0;
  friend bool operator==(const CloneReport&, const CloneReport&) = default;
};

constexpr auto json_shape(std::type_identity<CloneReport>) {
  using json::field;
  using R = CloneReport;
  return json::record<R>("CloneReport", field("mic", &R::mic), field("denoiser", &R::denoiser),
                         field("snr_after_db", &R::snr_after_db), field("pauses_shortened", &R::pauses_shortened),
                         field("embedder", &R::embedder), field("clone_ms", &R::clone_ms));
}

// Voice states at qualities other than the base one, by language then quality.
using CloneStates = std::map<voice_core::Lang, std::map<voice_core::Quality, std::string>>;

struct CloneInfo {
  std::uint32_t schema = 1;
  std::optional<voice_core::Quality> base_quality;
  CloneStates states;
  std::vector<TakeRecord> takes;
  std::uint64_t chosen = 0;  // index into takes
  std::optional<AbRecord> ab;
  std::optional<CloneReport> report;
  friend bool operator==(const CloneInfo&, const CloneInfo&) = default;
};

[[nodiscard]] std::expected<CloneInfo, json::ReadError> parse_clone_info(std::string_view text);
[[nodiscard]] std::string clone_info_text(const CloneInfo& info);

// None when the folder has no "clone.json"; Io "{path}: {reader error}" for a bad record.
[[nodiscard]] std::expected<std::optional<CloneInfo>, voice_core::VoiceError> read_clone_info(
    const std::filesystem::path& voice_folder);

// States (language, then quality order), then each take's file and clone file, then the A/B files.
[[nodiscard]] std::vector<std::string> clone_file_names(const CloneInfo& info);

// InvalidInput "clone.json inválido" for a name that is not a bare file name or a `chosen` past the takes.
[[nodiscard]] std::expected<void, voice_core::VoiceError> check_clone_file_names(const CloneInfo& info);

}  // namespace qv::voice_runtime
