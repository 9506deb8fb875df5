// voice/enroll_payloads.hpp - the payload of "voice://enroll": an enrolment's progress.
//
// An enrolment event is tagged by "phase" (prompt, recording, processing, done, failed,
// cancelled) and carries the records of its phase. The payload follows the other voice events:
// keys in byte order, 32-bit floats in their shortest form, a float that is not finite as null,
// an absent optional record as null; only "dsp_unverified" (done) and "capture" (failed) are
// left out when there is nothing to say.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_runtime/voices/clone_info.hpp"

namespace qv::app::voice {

enum class EnrollStep : std::uint8_t { Denoising, Transcribing, Verifying, Cloning, Saving };
enum class ConsentReason : std::uint8_t {
  LateStart,
  NotLive,
  EmptyTranscript,
  CodeMismatch,
  CodeMisplaced,
  NameMismatch,
  TextMismatch,
  TooShort,
  TooLong,
  TooQuiet,
  Clipping,
  Noisy,
  Expired,
};
enum class TakeIssue : std::uint8_t { NoSpeech, TooShort, TooLong, Clipping, Noisy, TooQuiet, TooLoud, LongPause };
enum class DspComponent : std::uint8_t { Denoise, SpeakerEmbedding };

struct EnrollPrompt {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string text;
  std::string declaration;
  std::vector<std::string> sentences;
  std::vector<std::uint16_t> sentence_ids;
  std::vector<std::string> code_words;
  std::string streamer_name;
  std::uint64_t word_count = 0;
  std::uint64_t expected_ms = 0;
  std::string nonce_hash;
  std::int64_t issued_at_ms = 0;
  std::int64_t expires_at_ms = 0;
  std::string date;
  std::uint32_t corpus_version = 0;
  float phoneme_coverage = 0.0F;
};

struct ConsentVerdict {
  bool accepted = false;
  std::vector<ConsentReason> reasons;
  float cer = 0.0F;
  bool code_found = false;
  float name_similarity = 0.0F;
  float duration_ratio = 0.0F;
  std::string normalized_expected;
  std::string normalized_transcript;
};

struct EnrollTimings {
  std::uint64_t recording_ms = 0;
  std::uint64_t asr_ms = 0;
  std::uint64_t clone_ms = 0;
  std::uint64_t total_ms = 0;
};

struct CaptureStats {
  std::string device;
  std::string sample_format;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t chosen_channel = 0;
  std::uint32_t channel_switches = 0;
  std::vector<float> channel_peak_db;
  std::vector<float> channel_rms_db;
  std::uint64_t xruns = 0;
  std::uint64_t dropped_samples = 0;
};

struct EnrollFailureReason {
  std::string code;
  std::string i18n_key;
};

namespace enroll {
struct Prompt {
  EnrollPrompt prompt;
};
struct Recording {};
struct Processing {
  EnrollStep step = EnrollStep::Denoising;
};
struct Done {
  voice_core::VoiceProfile profile;
  ConsentVerdict verdict;
  EnrollTimings timings;
  std::optional<voice_runtime::Similarity> similarity;
  std::optional<voice_runtime::CloneInfo> clone;
  std::vector<DspComponent> dsp_unverified;
};
struct Failed {
  voice_core::VoiceError error{voice_core::Code::Cancelled};
  std::vector<EnrollFailureReason> reasons;
  std::optional<ConsentVerdict> verdict;
  std::vector<TakeIssue> quality;
  std::optional<CaptureStats> capture;
};
struct Cancelled {};
}  // namespace enroll

using EnrollEvent =
    std::variant<enroll::Prompt, enroll::Recording, enroll::Processing, enroll::Done, enroll::Failed, enroll::Cancelled>;

[[nodiscard]] json::Value enroll_event_json(const EnrollEvent& event);
// The records on their own, as the event carries them.
[[nodiscard]] json::Value consent_verdict_json(const ConsentVerdict& verdict);
[[nodiscard]] json::Value clone_info_json(const voice_runtime::CloneInfo& info);

}  // namespace qv::app::voice
