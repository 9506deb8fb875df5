// Tests of the cloned-voice records, "clone.json" and the signed rewrite of a voice folder.
#include "qv/voice_runtime/voices/clone_info.hpp"
#include "qv/voice_runtime/voices/records.hpp"
#include "qv/voice_runtime/voices/voice_files.hpp"

#include "cloned_voice_fixture.hpp"
#include "qv/voice_runtime/attest/attestation.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_runtime {
namespace voice_files_test {
namespace {

using test::ClonedVoice;
using test::put_file;
using test::slurp;
using voice_core::Lang;
using voice_core::Quality;

// Checks the text form of the voice records and how a voice folder is rewritten. The record tests
// parse and write JSON without a folder, pinning member order, defaults and refusals. The folder
// tests start from a signed ClonedVoice and ask verify_attestation whether files and signature
// still match. The last one places temporaries by hand, as a stopped rewrite would leave them, and
// lets finish_interrupted_write complete or ignore them.
TEST(VoiceRecordsTest, SameProfileTwiceGivesTheSameBytes) {
  ClonedVoice voice;
  const std::string profile = slurp(voice.folder / "profile.json");
  const std::string attestation = slurp(voice.folder / "attestation.json");
  // The bytes can only repeat if neither file holds anything that changes between writes, such as
  // a time or a random value.
  ASSERT_TRUE(write_voice_profile(voice.store, voice.profile, MicCapture{"USB"}));
  EXPECT_EQ(slurp(voice.folder / "profile.json"), profile);
  EXPECT_EQ(slurp(voice.folder / "attestation.json"), attestation);
  EXPECT_NE(profile.find("\"gender\": null"), std::string::npos);
  // The line break straight after 7, with no comma, shows that corpus_version is the last member
  // of its object.
  EXPECT_NE(profile.find("\"corpus_version\": 7\n"), std::string::npos);
  // The value is a float: widened to double before printing, it would read 0.05000000074505806.
  EXPECT_NE(profile.find("\"cer\": 0.05,"), std::string::npos);
  EXPECT_EQ(profile.back(), '}');
  EXPECT_EQ(parse_voice_profile(profile).value(), voice.profile);
}

TEST(VoiceRecordsTest, ProfileReadingRules) {
  const std::string profile = voice_profile_text(test::cloned_profile());
  // Drops a member of "source" only, reading the text afresh on each call so that one removal does
  // not carry into the next.
  const auto without = [&](std::string_view key) {
    auto value = json::read_text<json::Value>(profile).value();
    value["source"].erase(std::string(key));
    return value.dump();
  };
  // Members in another order, state files listed out of language order.
  const auto reordered = parse_voice_profile(
      R"({"source":{"consent":{"phrase":"p","phrase_hash":"","nonce_hash":"","transcript":"","cer":1,"verified_at_ms":0,)"
      R"("asr_model":"","audio_sha256":"","streamer_name":"s"},"state_files":{"fr":"f","es":"e"},"reference_wav":"r",)"
      R"("type":"cloned"},"kind":"cloned","id":"x","name":"n","lang":"fr","created_at_ms":0,"extra":1})");
  // The unknown member "extra" is ignored, and the integer 1 is accepted for cer.
  ASSERT_TRUE(reordered.has_value()) << reordered.error().message;
  const std::string written = voice_profile_text(*reordered);
  EXPECT_LT(written.find("\"es\": \"e\""), written.find("\"fr\": \"f\""));
  EXPECT_NE(written.find("\"corpus_version\": 0\n"), std::string::npos);  // absent reads as 0

  // The text with two ids also lacks every other field, yet the duplicate is what gets reported.
  // The array owns its texts because without() returns temporaries.
  const std::pair<std::string, std::string_view> refused[] = {
      {without("consent"), "missing field `consent`"},
      {R"({"id":"x","id":"y"})", "duplicate field `id`"},
      {without("type"), "missing field `type`"},
  };
  for (const auto& [text, message] : refused) {
    auto read = parse_voice_profile(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().message, message);
  }
}

TEST(VoiceRecordsTest, CaptureForms) {
  // Splices one capture form into an otherwise valid attestation, so a refusal can only come from
  // the capture.
  const auto attestation = [](std::string_view capture) {
    return parse_attestation(std::string(R"({"v":1,"files":{"B":"1","a":"2"},"mac":"m","capture":)") +
                             std::string(capture) + "}");
  };
  // A file capture ignores a device, while a microphone capture cannot do without one. A missing
  // kind and an unknown kind are both refused.
  EXPECT_EQ(attestation(R"({"device":"x","kind":"file"})").value().capture, Capture{FileCapture{}});
  EXPECT_EQ(attestation(R"({"device":"x","kind":"mic"})").value().capture, Capture{MicCapture{"x"}});
  EXPECT_EQ(attestation(R"({"kind":"mic"})").error().message, "missing field `device`");
  EXPECT_FALSE(attestation(R"({"device":"x"})").has_value());
  EXPECT_FALSE(attestation(R"({"kind":"line"})").has_value());
  const std::string written = attestation_text(attestation(R"({"kind":"file"})").value());
  // Names are ordered by byte value, so "B" comes before "a"; an order that ignored case would
  // reverse them.
  EXPECT_LT(written.find("\"B\""), written.find("\"a\""));
  EXPECT_NE(written.find("\"capture\": {\n    \"kind\": \"file\"\n  }"), std::string::npos);
}

TEST(CloneInfoTest, DefaultsOrderAndWrittenForm) {
  // An empty object is a valid record equal to a default CloneInfo, although a take inside it must
  // carry a complete info, as a later check shows.
  const auto empty = parse_clone_info("{}").value();
  EXPECT_EQ(empty, CloneInfo{});
  EXPECT_TRUE(check_clone_file_names(empty).has_value());

  const auto info = parse_clone_info(
      R"({"states":{"en":{"high":"en-h"},"es":{"fast":"es-f","small":"es-s"}},)"
      R"("takes":[{"file":"t1.wav","info":{"source_start_ms":0,"source_end_ms":1,"duration_ms":1,"speech_ms":1,)"
      R"("clipped":0,"snr_db":20,"speech_rms_db":-20.5,"meets_min":true,"score":0.9}}],)"
      R"("report":{"mic":{"verdict":"good","codes":["noisy","noisy"],"duration_ms":1,"speech_ms":1,"noise_floor_db":-60,)"
      R"("speech_rms_db":-20,"peak_db":-1,"snr_db":40,"clipping_ratio":0,"denoise_recommended":false},)"
      R"("denoiser":"d","snr_after_db":41,"pauses_shortened":2,"embedder":"e","clone_ms":5}})");
  ASSERT_TRUE(info.has_value()) << info.error().message;
  // The input lists en before es and fast before small. The names come out by language, then by
  // quality, with the takes last: es-s, es-f, en-h, t1.wav.
  EXPECT_EQ(clone_file_names(*info), (std::vector<std::string>{"es-s", "es-f", "en-h", "t1.wav"}));
  const std::string written = clone_info_text(*info);
  EXPECT_LT(written.find("\"es\""), written.find("\"en\""));
  EXPECT_LT(written.find("\"small\""), written.find("\"fast\""));
  // Values that are not set are written as null and not left out.
  EXPECT_NE(written.find("\"similarity\": null,\n      \"clone_file\": null"), std::string::npos);
  EXPECT_NE(written.find("\"base_quality\": null"), std::string::npos);
  EXPECT_EQ(parse_clone_info(written).value(), *info);

  EXPECT_TRUE(parse_clone_info(R"({"takes":[{"file":"a","info":{}}]})").has_value() == false);
  const auto similarity = [](std::string_view percent) {
    // The take's info is given here as an array of its nine values in field order, which the
    // reader accepts as well as an object.
    return parse_clone_info(std::string(R"({"takes":[{"file":"a","info":[0,0,0,0,0,0,0,false,0],"similarity":)") +
                            R"({"cosine":0.5,"level":"good","percent":)" + std::string(percent) + "}}]}");
  };
  // percent has the range of an unsigned 8-bit number: 256 and -1 do not fit and are refused, not
  // wrapped or clamped.
  EXPECT_TRUE(similarity("100").has_value());
  EXPECT_FALSE(similarity("256").has_value());
  EXPECT_FALSE(similarity("-1").has_value());
}

TEST(CloneInfoTest, NameAndChosenRules) {
  const auto with_takes = [](std::vector<std::string> files, std::uint64_t chosen) {
    CloneInfo info;
    for (auto& file : files) info.takes.push_back({std::move(file), {}, std::nullopt, std::nullopt});
    info.chosen = chosen;
    return check_clone_file_names(info).has_value();
  };
  // With no takes the chosen index is not checked, so even 7 passes. With three takes the last
  // valid index is 2, and 3 is refused.
  EXPECT_TRUE(with_takes({}, 7));
  EXPECT_TRUE(with_takes({"a", "b", "c"}, 2));
  EXPECT_FALSE(with_takes({"a", "b", "c"}, 3));
  EXPECT_TRUE(with_takes({"take1.wav"}, 0));
  // Each name must be one plain file name: empty, dot names, a colon and either kind of slash are
  // refused. Index 0 is valid for a single take, so the name alone causes the refusal.
  for (const std::string bad : {"", ".", "..", "a:b.wav", "sub/take1.wav", "sub\\take1.wav"}) {
    EXPECT_FALSE(with_takes({bad}, 0)) << bad;
  }
}

TEST(VoiceFilesTest, CloneInfoIsCoveredByTheNewAttestation) {
  ClonedVoice voice;
  // This file must be in place before the write, because the new attestation covers the files the
  // clone info names.
  put_file(voice.folder / "es-high.state", "high");
  CloneInfo info;
  info.base_quality = Quality::Fast;
  info.states[Lang::Es][Quality::High] = "es-high.state";
  ASSERT_TRUE(write_clone_info(voice.store, voice.profile, info, MicCapture{"USB"}));
  EXPECT_EQ(read_clone_info(voice.folder).value(), info);
  EXPECT_TRUE(verify_attestation(voice.store, voice.profile).has_value());
  // The profile does not name this file, so the failure below proves that the attestation covers
  // it through the clone info.
  put_file(voice.folder / "es-high.state", "changed");
  EXPECT_FALSE(verify_attestation(voice.store, voice.profile).has_value());
}

TEST(VoiceFilesTest, AnUnsafeNameFailsBeforeAnythingIsReplaced) {
  ClonedVoice voice;
  const std::string before = slurp(voice.folder / "profile.json");
  auto changed = voice.profile;
  // std::get returns a reference, so this edits the source inside the copied profile.
  std::get<voice_core::ClonedSource>(changed.source).reference_wav = "rec/ref.wav";
  auto refused = write_voice_profile(voice.store, changed, MicCapture{"USB"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().detail(), "archivo no apto: rec/ref.wav");
  EXPECT_EQ(slurp(voice.folder / "profile.json"), before);
  // An unchanged profile is not enough: the old attestation must still match it, so the refused
  // write replaced neither file.
  EXPECT_TRUE(verify_attestation(voice.store, voice.profile).has_value());

  std::filesystem::remove(voice.folder / "es.state");  // a covered file that cannot be hashed
  auto renamed = voice.profile;
  renamed.name = "Otro nombre";
  // The new name is acceptable, so the refusal comes from the missing state file, and the old
  // profile must again survive.
  EXPECT_FALSE(write_voice_profile(voice.store, renamed, MicCapture{"USB"}).has_value());
  EXPECT_EQ(slurp(voice.folder / "profile.json"), before);
}

TEST(VoiceFilesTest, AnInterruptedRewriteHealsOnTheNextUse) {
  ClonedVoice voice;
  auto renamed = voice.profile;
  renamed.name = "Nombre nuevo";
  // A second fixture produces a genuine signed set for the new name. Its reference and state files
  // hold the same bytes as the first one's, so the attestation also fits the first folder.
  ClonedVoice staged;
  ASSERT_TRUE(write_voice_profile(staged.store, renamed, MicCapture{"USB"}));
  // Recreate the interrupted state by hand: the new set as temporaries beside the old files.
  for (const char* name : {"profile.json", "attestation.json"}) {
    put_file(temp_path_for(voice.folder / name), slurp(staged.folder / name));
  }
  // The new set was signed with the staged folder's key, so that key must be here for it to
  // verify.
  std::filesystem::copy_file(staged.root / "voices" / ".install-key", voice.root / "voices" / ".install-key",
                             std::filesystem::copy_options::overwrite_existing);
  // Opened again after the key file is replaced, so that the store works with the copied key.
  voice.store = VoiceStore::open(voice.root / "voices");
  finish_interrupted_write(voice.store, voice.folder);
  // The old profile and attestation were signed with the other key, so only the healed set verifies.
  EXPECT_EQ(parse_voice_profile(slurp(voice.folder / "profile.json")).value().name, "Nombre nuevo");
  EXPECT_FALSE(std::filesystem::exists(temp_path_for(voice.folder / "attestation.json")));
  EXPECT_TRUE(verify_attestation(voice.store, renamed).has_value());

  // Half the renames done (profile in place, attestation still a temporary) heals as well.
  ClonedVoice half;
  // Signs the original name this time, so the healed folder must verify against half.profile.
  ASSERT_TRUE(write_voice_profile(staged.store, voice.profile, MicCapture{"USB"}));
  std::filesystem::copy_file(staged.root / "voices" / ".install-key", half.root / "voices" / ".install-key",
                             std::filesystem::copy_options::overwrite_existing);
  half.store = VoiceStore::open(half.root / "voices");
  // The attestation already in this folder was signed with its former key, so verification can
  // only succeed once the temporary one has taken its place.
  put_file(half.folder / "profile.json", slurp(staged.folder / "profile.json"));
  put_file(temp_path_for(half.folder / "attestation.json"), slurp(staged.folder / "attestation.json"));
  finish_interrupted_write(half.store, half.folder);
  EXPECT_TRUE(verify_attestation(half.store, half.profile).has_value());

  // A temporary set that does not verify is left alone.
  put_file(temp_path_for(half.folder / "profile.json"), "{}");
  // This attestation is genuine, but the temporary profile "{}" is not the one it covers, so the
  // pair must not replace the working files.
  put_file(temp_path_for(half.folder / "attestation.json"), slurp(half.folder / "attestation.json"));
  finish_interrupted_write(half.store, half.folder);
  EXPECT_TRUE(std::filesystem::exists(temp_path_for(half.folder / "attestation.json")));
  EXPECT_TRUE(verify_attestation(half.store, half.profile).has_value());
}

}  // namespace
}  // namespace voice_files_test
}  // namespace qv::voice_runtime
