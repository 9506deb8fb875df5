// tests/enroll_payloads_test.cpp - golden payloads of the enrolment events.
#include "voice/enroll_payloads.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::app::voice {
namespace enroll_payloads_test {
namespace {

using voice_core::Lang;
using voice_core::Quality;

// Holds two reasons and figures that a float stores exactly, such as 0.25, so that the expected
// text needs no rounding. The accepted and code_found flags keep their defaults.
ConsentVerdict rejected_verdict() {
  ConsentVerdict verdict;
  verdict.reasons = {ConsentReason::CodeMismatch, ConsentReason::Expired};
  verdict.cer = 0.25F;
  verdict.name_similarity = 0.5F;
  // JSON has no NaN, so this figure has to come out as null.
  verdict.duration_ratio = std::nanf("");
  verdict.normalized_expected = "hola";
  verdict.normalized_transcript = "ola";
  return verdict;
}

voice_core::VoiceProfile cloned_profile() {
  voice_core::ClonedSource source;
  source.reference_wav = "reference.wav";
  source.state_files = {{Lang::Es, "state-es.safetensors"}};
  // These initialisers go by position, so they depend on the order of the struct's fields. The
  // check time here and the creation time below differ by one millisecond, so mixing them up would
  // show in the expected text.
  source.consent = {"yo, ana", "ph", "nh", "yo ana", 0.1F, 1700000000000, "asr-es", "sha", "ana", 3};
  return {"clone-1", "Mi voz", voice_core::VoiceKind::Cloned, Lang::Es, voice_core::Gender::Female, 1700000000001,
          source};
}

TEST(EnrollPayloads, PhasesWithoutRecordsAreTheirTagAlone) {
  // Phases without data still give an object with the phase key, so a reader can pick the phase
  // the same way for each event. Processing adds its step and nothing else.
  const std::pair<EnrollEvent, std::string> cases[] = {
      {enroll::Recording{}, R"({"phase":"recording"})"},
      {enroll::Cancelled{}, R"({"phase":"cancelled"})"},
      {enroll::Processing{EnrollStep::Transcribing}, R"({"phase":"processing","step":"transcribing"})"},
      {enroll::Processing{EnrollStep::Saving}, R"({"phase":"processing","step":"saving"})"},
  };
  for (const auto& [event, text] : cases) EXPECT_EQ(json::to_text(enroll_event_json(event)), text);
}

TEST(EnrollPayloads, PromptGolden) {
  EnrollPrompt prompt;
  prompt.lang = Lang::Pt;
  prompt.text = "Eu, Ana, leio isto.";
  prompt.declaration = "Eu, Ana";
  prompt.sentences = {"leio isto."};
  // 65535 is the largest unsigned 16-bit number and must come out unchanged, not as a negative
  // one.
  prompt.sentence_ids = {7, 65535};
  prompt.code_words = {"azul", "sete"};
  prompt.streamer_name = "Ana";
  prompt.word_count = 4;
  prompt.expected_ms = 3000;
  prompt.nonce_hash = "ab12";
  // A negative time shows that the field is written as a signed number. As an unsigned one, -5
  // would turn into a huge value.
  prompt.issued_at_ms = -5;
  prompt.expires_at_ms = 1700000600000;
  prompt.date = "2026-12-17";
  prompt.corpus_version = 2;
  // 0.1F widened to double is about 0.100000001490116, yet the payload must say 0.1. The figure
  // therefore has to be written by the float's shortest form and not by a plain conversion.
  prompt.phoneme_coverage = 0.1F;
  // The keys come out in alphabetical order, not in the order the fields are set above, so a new
  // field lands in the middle of this text.
  EXPECT_EQ(json::to_text(enroll_event_json(enroll::Prompt{prompt})),
            R"({"phase":"prompt","prompt":{"code_words":["azul","sete"],"corpus_version":2,"date":"2026-12-17",)"
            R"("declaration":"Eu, Ana","expected_ms":3000,"expires_at_ms":1700000600000,"issued_at_ms":-5,"lang":"pt",)"
            R"("nonce_hash":"ab12","phoneme_coverage":0.1,"sentence_ids":[7,65535],"sentences":["leio isto."],)"
            R"("streamer_name":"Ana","text":"Eu, Ana, leio isto.","word_count":4}})");
}

TEST(EnrollPayloads, DoneGoldenAndTheUnverifiedComponentsOnlyWhenThereAreAny) {
  voice_runtime::CloneInfo clone;
  clone.base_quality = Quality::Fast;
  // The states are kept by language and quality, but the payload lists only the file names, one
  // after the other in this order.
  clone.states = {{Lang::Es, {{Quality::High, "state-es-high.safetensors"}}},
                  {Lang::En, {{Quality::Fast, "state-en-fast.safetensors"}}}};
  voice_runtime::TakeRecord take;
  take.file = "take-1.wav";
  // By position: start 0, end 9000, duration 9000 and speech 8000 in milliseconds, 2 clipped,
  // signal-to-noise 30.5, speech level -20, the minimum met, score 0.75. No clone file is set for
  // this take, so clone_file comes out as null.
  take.info = {0, 9000, 9000, 8000, 2, 30.5F, -20.0F, true, 0.75F};
  take.similarity = voice_runtime::Similarity{0.875F, 87, voice_runtime::SimilarityLevel::High};
  clone.takes = {take};
  clone.ab = voice_runtime::AbRecord{"frase", "a.wav", "b.wav", Quality::High};
  voice_runtime::CloneReport report;
  report.mic.verdict = voice_runtime::MicVerdict::Acceptable;
  report.mic.codes = {voice_runtime::MicCode::Noisy};
  // Infinity has no JSON form either and becomes null, while the neighbouring figures stay at 0.0.
  report.mic.clipping_ratio = INFINITY;
  report.denoiser = "rnn";
  report.embedder = "ecapa";
  report.clone_ms = 1200;
  clone.report = report;

  enroll::Done done;
  done.profile = cloned_profile();
  done.verdict.accepted = true;
  // Recording, recognition, cloning and total, in that order: 9000 + 800 + 1200 = 11000.
  done.timings = {9000, 800, 1200, 11000};
  done.clone = clone;
  // With no unverified component the dsp_unverified key is left out altogether. The missing
  // similarity is instead written as null, so the two kinds of absence must not be mixed up when a
  // field is added.
  EXPECT_EQ(json::to_text(enroll_event_json(done)),
            R"({"clone":{"ab":{"clone":"b.wav","original":"a.wav","quality":"high","text":"frase"},)"
            R"("base_quality":"fast","chosen":0,"report":{"clone_ms":1200,"denoiser":"rnn","embedder":"ecapa",)"
            R"("mic":{"clipping_ratio":null,"codes":["noisy"],"denoise_recommended":false,"duration_ms":0,)"
            R"("noise_floor_db":0.0,"peak_db":0.0,"snr_db":0.0,"speech_ms":0,"speech_rms_db":0.0,)"
            R"("verdict":"acceptable"},"pauses_shortened":0,"snr_after_db":0.0},"schema":1,)"
            R"("states":["state-es-high.safetensors","state-en-fast.safetensors"],)"
            R"("takes":[{"clone_file":null,"file":"take-1.wav","info":{"clipped":2,"duration_ms":9000,)"
            R"("meets_min":true,"score":0.75,"snr_db":30.5,"source_end_ms":9000,"source_start_ms":0,)"
            R"("speech_ms":8000,"speech_rms_db":-20.0},"similarity":{"cosine":0.875,"level":"high","percent":87}}]},)"
            R"("phase":"done","profile":{"created_at_ms":1700000000001,"gender":"female","id":"clone-1",)"
            R"("kind":"cloned","lang":"es","name":"Mi voz","source":{"consent":{"asr_model":"asr-es",)"
            R"("audio_sha256":"sha","cer":0.1,"corpus_version":3,"nonce_hash":"nh","phrase":"yo, ana",)"
            R"("phrase_hash":"ph","streamer_name":"ana","transcript":"yo ana","verified_at_ms":1700000000000},)"
            R"("reference_wav":"reference.wav","state_files":{"es":"state-es.safetensors"},"type":"cloned"}},)"
            R"("similarity":null,"timings":{"asr_ms":800,"clone_ms":1200,"recording_ms":9000,"total_ms":11000},)"
            R"("verdict":{"accepted":true,"cer":0.0,"code_found":false,"duration_ratio":0.0,"name_similarity":0.0,)"
            R"("normalized_expected":"","normalized_transcript":"","reasons":[]}})");

  // Reuses the same event with other parts filled in. One component is enough for the key to
  // appear, and the clone that was reset stays as a key with null.
  done.dsp_unverified = {DspComponent::Denoise};
  done.clone.reset();
  done.profile = {"builtin:es:ana", "Ana", voice_core::VoiceKind::Builtin, Lang::Es, std::nullopt, 0,
                  voice_core::BuiltinSource{"ana"}};
  const json::Value payload = enroll_event_json(done);
  EXPECT_EQ(json::to_text(payload["dsp_unverified"]), R"(["denoise"])");
  EXPECT_TRUE(payload["clone"].is_null());
  EXPECT_EQ(json::to_text(payload["profile"]["source"]), R"({"pack_voice":"ana","type":"builtin"})")
      << "a built-in source has no consent record";
  EXPECT_TRUE(payload["profile"]["gender"].is_null());
}

TEST(EnrollPayloads, FailedGoldenWithAndWithoutCaptureAndVerdict) {
  enroll::Failed failed;
  // The error, the reasons and the verdict are each written from their own field. Here the error
  // and the reasons hold one item and the verdict two, so filling one from another would show in
  // the text.
  failed.error = voice_core::VoiceError::consent_rejected({"code_mismatch"});
  failed.reasons = {{"code_mismatch", "voice.enroll.code_mismatch"}};
  failed.verdict = rejected_verdict();
  failed.quality = {TakeIssue::TooQuiet, TakeIssue::LongPause};
  CaptureStats capture;
  capture.device = "USB Mic";
  capture.sample_format = "f32";
  capture.channels = 2;
  capture.sample_rate = 48000;
  capture.chosen_channel = 1;
  capture.channel_switches = 3;
  // The second channel's NaN becomes null inside the list instead of being skipped, so each
  // position still matches its channel.
  capture.channel_peak_db = {-3.5F, std::nanf("")};
  capture.channel_rms_db = {-20.25F, -60.0F};
  capture.xruns = 1;
  capture.dropped_samples = 480;
  failed.capture = capture;
  EXPECT_EQ(json::to_text(enroll_event_json(failed)),
            R"({"capture":{"channel_peak_db":[-3.5,null],"channel_rms_db":[-20.25,-60.0],"channel_switches":3,)"
            R"("channels":2,"chosen_channel":1,"device":"USB Mic","dropped_samples":480,"sample_format":"f32",)"
            R"("sample_rate":48000,"xruns":1},"error":{"detail":{"reasons":["code_mismatch"]},)"
            R"("kind":"consent_rejected"},"phase":"failed","quality":["too_quiet","long_pause"],)"
            R"("reasons":[{"code":"code_mismatch","i18n_key":"voice.enroll.code_mismatch"}],)"
            R"("verdict":{"accepted":false,"cer":0.25,"code_found":false,"duration_ratio":null,)"
            R"("name_similarity":0.5,"normalized_expected":"hola","normalized_transcript":"ola",)"
            R"("reasons":["code_mismatch","expired"]}})");

  enroll::Failed bare;
  // An error without a detail text is written with its kind alone, without a detail key.
  bare.error = voice_core::VoiceError(voice_core::Code::Cancelled);
  EXPECT_EQ(json::to_text(enroll_event_json(bare)),
            R"({"error":{"kind":"cancelled"},"phase":"failed","quality":[],"reasons":[],"verdict":null})")
      << "no capture figures: no key; no consent check: a null verdict";
}

}  // namespace
}  // namespace enroll_payloads_test
}  // namespace qv::app::voice
