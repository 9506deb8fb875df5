// voice/enroll_payloads.cpp - the payload writer of the enrolment events.
#include "voice/enroll_payloads.hpp"

#include <type_traits>

#include "qv/json/writer.hpp"
#include "qv/voice_runtime/voices/records.hpp"
#include "voice/event_payloads.hpp"

namespace qv::app::voice {
namespace {

// Indexed by the numeric value of EnrollStep, so the order must match the enum: Verifying is 2 and
// reads "verifying". An enumerator added in the middle shifts all names after it unless the table
// changes too.
constexpr const char* kSteps[] = {"denoising", "transcribing", "verifying", "cloning", "saving"};
// Same order as ConsentReason, from LateStart at 0 to Expired at 12; CodeMisplaced is 4 and gives
// "code_misplaced".
constexpr const char* kConsentReasons[] = {"late_start",    "not_live",      "empty_transcript", "code_mismatch",
                                           "code_misplaced", "name_mismatch", "text_mismatch",    "too_short",
                                           "too_long",       "too_quiet",     "clipping",         "noisy",
                                           "expired"};
// Same order as TakeIssue. Several names also occur in kConsentReasons but at other positions
// ("clipping" is 3 here and 10 there), so the two tables cannot stand in for each other.
constexpr const char* kTakeIssues[] = {"no_speech", "too_short", "too_long", "clipping",
                                       "noisy",     "too_quiet", "too_loud", "long_pause"};
constexpr const char* kDspComponents[] = {"denoise", "speaker_embedding"};

// Turns a list of enum values into their names, keeping order and duplicates; an empty list gives
// []. Any enum can be paired with any table without a compile error, so the caller must pass the
// table that belongs to the enum.
template <class E, std::size_t N>
json::Value names(const std::vector<E>& values, const char* const (&table)[N]) {
  json::Value out = json::Value::array();
  // The index is not checked against N, so each enumerator needs an entry in its table.
  for (const E value : values) out.push_back(table[static_cast<std::size_t>(value)]);
  return out;
}

// A value that is not finite becomes null in its own place and is not dropped, so positions still
// match the channels: {-12.5, -infinity} gives [-12.5, null].
json::Value reals(const std::vector<float>& values) {
  json::Value out = json::Value::array();
  for (const float value : values) out.push_back(real_json(value));
  return out;
}

// The order of these assignments does not affect the output, since json::Value sorts its keys.
// Floats go through real_json and enums through sorted(); the other fields are stored directly.
json::Value prompt_json(const EnrollPrompt& p) {
  json::Value out = json::Value::object();
  out["lang"] = sorted(p.lang);
  out["text"] = p.text;
  out["declaration"] = p.declaration;
  out["sentences"] = p.sentences;
  out["sentence_ids"] = p.sentence_ids;
  out["code_words"] = p.code_words;
  out["streamer_name"] = p.streamer_name;
  out["word_count"] = p.word_count;
  out["expected_ms"] = p.expected_ms;
  out["nonce_hash"] = p.nonce_hash;
  out["issued_at_ms"] = p.issued_at_ms;
  out["expires_at_ms"] = p.expires_at_ms;
  out["date"] = p.date;
  out["corpus_version"] = p.corpus_version;
  out["phoneme_coverage"] = real_json(p.phoneme_coverage);
  return out;
}

// The braced list of string-keyed pairs is read as an object, not as an array of arrays.
json::Value timings_json(const EnrollTimings& t) {
  return json::Value{
      {"recording_ms", t.recording_ms}, {"asr_ms", t.asr_ms}, {"clone_ms", t.clone_ms}, {"total_ms", t.total_ms}};
}

// "percent" is copied from the record and not computed here from the cosine, so whoever fills the
// record keeps the two consistent.
json::Value similarity_json(const voice_runtime::Similarity& s) {
  return json::Value{{"cosine", real_json(s.cosine)}, {"percent", s.percent}, {"level", sorted(s.level)}};
}

json::Value optional_similarity(const std::optional<voice_runtime::Similarity>& s) {
  return s ? similarity_json(*s) : json::Value(nullptr);
}

// The measurements sit under "info", while the file names and the similarity stay at the outer
// level.
json::Value take_json(const voice_runtime::TakeRecord& take) {
  const voice_runtime::TakeInfo& i = take.info;
  json::Value info = json::Value::object();
  info["source_start_ms"] = i.source_start_ms;
  info["source_end_ms"] = i.source_end_ms;
  info["duration_ms"] = i.duration_ms;
  info["speech_ms"] = i.speech_ms;
  info["clipped"] = i.clipped;
  info["snr_db"] = real_json(i.snr_db);
  info["speech_rms_db"] = real_json(i.speech_rms_db);
  info["meets_min"] = i.meets_min;
  info["score"] = real_json(i.score);
  json::Value out = json::Value::object();
  out["file"] = take.file;
  out["info"] = std::move(info);
  out["similarity"] = optional_similarity(take.similarity);
  // Both branches are wrapped in json::Value because a string and nullptr have no common type for
  // the conditional operator. The other optional fields in this file follow the same pattern.
  out["clone_file"] = take.clone_file ? json::Value(*take.clone_file) : json::Value(nullptr);
  return out;
}

// The microphone check is nested under "mic". The "snr_db" in there and the outer "snr_after_db"
// are separate fields of the report; neither is derived from the other here.
json::Value report_json(const voice_runtime::CloneReport& r) {
  const voice_runtime::MicReport& m = r.mic;
  json::Value mic = json::Value::object();
  mic["verdict"] = sorted(m.verdict);
  mic["codes"] = sorted(m.codes);
  mic["duration_ms"] = m.duration_ms;
  mic["speech_ms"] = m.speech_ms;
  mic["noise_floor_db"] = real_json(m.noise_floor_db);
  mic["speech_rms_db"] = real_json(m.speech_rms_db);
  mic["peak_db"] = real_json(m.peak_db);
  mic["snr_db"] = real_json(m.snr_db);
  mic["clipping_ratio"] = real_json(m.clipping_ratio);
  mic["denoise_recommended"] = m.denoise_recommended;
  json::Value out = json::Value::object();
  out["mic"] = std::move(mic);
  out["denoiser"] = r.denoiser;
  out["snr_after_db"] = real_json(r.snr_after_db);
  out["pauses_shortened"] = r.pauses_shortened;
  out["embedder"] = r.embedder;
  out["clone_ms"] = r.clone_ms;
  return out;
}

json::Value capture_json(const CaptureStats& c) {
  json::Value out = json::Value::object();
  out["device"] = c.device;
  out["sample_format"] = c.sample_format;
  out["channels"] = c.channels;
  out["sample_rate"] = c.sample_rate;
  out["chosen_channel"] = c.chosen_channel;
  out["channel_switches"] = c.channel_switches;
  out["channel_peak_db"] = reals(c.channel_peak_db);
  out["channel_rms_db"] = reals(c.channel_rms_db);
  out["xruns"] = c.xruns;
  out["dropped_samples"] = c.dropped_samples;
  return out;
}

}  // namespace

// Used for done and failed events alike, so a verdict has the same shape in both. "accepted" and
// "reasons" are copied independently; nothing here checks that they agree.
json::Value consent_verdict_json(const ConsentVerdict& v) {
  json::Value out = json::Value::object();
  out["accepted"] = v.accepted;
  out["reasons"] = names(v.reasons, kConsentReasons);
  out["cer"] = real_json(v.cer);
  out["code_found"] = v.code_found;
  out["name_similarity"] = real_json(v.name_similarity);
  out["duration_ratio"] = real_json(v.duration_ratio);
  out["normalized_expected"] = v.normalized_expected;
  out["normalized_transcript"] = v.normalized_transcript;
  return out;
}

// The states are stored per language and then per quality, but only the file names are published,
// as one flat array in the maps' iteration order. Two languages with two qualities each give four
// entries, without their language or quality.
json::Value clone_info_json(const voice_runtime::CloneInfo& info) {
  json::Value states = json::Value::array();
  for (const auto& [lang, by_quality] : info.states) {
    for (const auto& [quality, file] : by_quality) states.push_back(file);
  }
  json::Value takes = json::Value::array();
  for (const auto& take : info.takes) takes.push_back(take_json(take));
  json::Value out = json::Value::object();
  out["schema"] = info.schema;
  out["base_quality"] = info.base_quality ? sorted(*info.base_quality) : json::Value(nullptr);
  out["states"] = std::move(states);
  out["takes"] = std::move(takes);
  out["chosen"] = info.chosen;
  // The key is written in both cases, as an object or as null, so a reader of the payload need not
  // test whether it exists.
  if (info.ab) {
    out["ab"] = json::Value{
        {"text", info.ab->text}, {"original", info.ab->original}, {"clone", info.ab->clone}, {"quality", sorted(info.ab->quality)}};
  } else {
    out["ab"] = nullptr;
  }
  out["report"] = info.report ? report_json(*info.report) : json::Value(nullptr);
  return out;
}

json::Value enroll_event_json(const EnrollEvent& event) {
  json::Value out = json::Value::object();
  // The branches must be if constexpr: each one reads members that the other alternatives lack,
  // and a plain if would not compile. Exactly one branch runs, and it always sets "phase".
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, enroll::Prompt>) {
          out["phase"] = "prompt";
          out["prompt"] = prompt_json(e.prompt);
        } else if constexpr (std::is_same_v<E, enroll::Recording>) {
          out["phase"] = "recording";
        } else if constexpr (std::is_same_v<E, enroll::Processing>) {
          out["phase"] = "processing";
          out["step"] = kSteps[static_cast<std::size_t>(e.step)];
        } else if constexpr (std::is_same_v<E, enroll::Done>) {
          out["phase"] = "done";
          out["profile"] = json::to_sorted(voice_runtime::voice_profile_value(e.profile));
          out["verdict"] = consent_verdict_json(e.verdict);
          out["timings"] = timings_json(e.timings);
          out["similarity"] = optional_similarity(e.similarity);
          out["clone"] = e.clone ? clone_info_json(*e.clone) : json::Value(nullptr);
          // Left out when empty, unlike the lists of a failed event, which are sent as []. With
          // only SpeakerEmbedding in the list it reads ["speaker_embedding"].
          if (!e.dsp_unverified.empty()) out["dsp_unverified"] = names(e.dsp_unverified, kDspComponents);
        } else if constexpr (std::is_same_v<E, enroll::Failed>) {
          out["phase"] = "failed";
          out["error"] = voice_error_json(e.error);
          json::Value reasons = json::Value::array();
          // Since reasons is an array, each pushed list of two pairs is appended as one object
          // with the keys "code" and "i18n_key".
          for (const auto& reason : e.reasons) reasons.push_back({{"code", reason.code}, {"i18n_key", reason.i18n_key}});
          out["reasons"] = std::move(reasons);
          out["verdict"] = e.verdict ? consent_verdict_json(*e.verdict) : json::Value(nullptr);
          // Take issues need kTakeIssues; the consent reasons of the same failure are named
          // separately, inside the verdict.
          out["quality"] = names(e.quality, kTakeIssues);
          if (e.capture) out["capture"] = capture_json(*e.capture);
        } else {
          // Reached by Cancelled, the one alternative not tested above. An alternative added to
          // EnrollEvent without its own branch would also be sent as "cancelled".
          out["phase"] = "cancelled";
        }
      },
      event);
  return out;
}

}  // namespace qv::app::voice
