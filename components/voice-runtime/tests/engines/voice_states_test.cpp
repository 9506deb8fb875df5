// tests/engines/voice_states_test.cpp - engine voices of built-in and cloned voices: a saved state
// reused, a refused one made again from the reference recording and signed again.
#include "qv/voice_runtime/engines/voice_states.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../fakes/fake_engine.hpp"
#include "../voices/cloned_voice_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/wav_file.hpp"
#include "qv/voice_runtime/attest/attestation.hpp"
#include "qv/voice_runtime/voices/clone_info.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

namespace qv::voice_runtime {
namespace voice_states_test {
namespace {

using voice_core::Lang;
using voice_core::Quality;

// A signed cloned voice whose reference recording is a real 3 s WAV.
struct ClonedVoiceWithReference {
  ::qv::testing::TempFolder root{"qv-voice-states-"};
  // Members are built in the order they are declared, and later ones use earlier ones: the store
  // and the folder need root, the folder needs the profile's id, and the pool needs the factory.
  VoiceStore store = VoiceStore::open(root / "voices");
  voice_core::VoiceProfile profile = test::cloned_profile();
  std::filesystem::path folder = root / "voices" / profile.id;
  std::shared_ptr<fakes::FakeFactory> factory = std::make_shared<fakes::FakeFactory>();
  EnginePool pool{factory, 2};

  ClonedVoiceWithReference() {
    std::vector<std::int16_t> samples(3 * 24000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // A peak of 8000 stays well inside the 16-bit range.
      samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    }
    const auto wav = ::qv::testing::pcm16_wav(24000, 1, samples);
    // The length is passed along because WAV data contains zero bytes, which would end a plain C
    // string early.
    test::put_file(folder / "ref.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    test::put_file(folder / "es.state", "state-bytes");
    // Written last, once the recording and the state are in the folder. A constructor can't use
    // ASSERT, which returns from the function, so a failure is recorded and construction goes on.
    EXPECT_TRUE(write_voice_profile(store, profile, MicCapture{"USB"}).has_value());
  }

  std::string voice_name(const EngineVoice& voice) const {
    // The cast isn't checked; it holds because every engine in this pool comes from FakeFactory
    // and makes only FakeVoice objects.
    return static_cast<const fakes::FakeVoice&>(*voice.voice).name;
  }
};

TEST(VoiceStates, AStoredStateIsUsedAndThenServedFromTheEnginesCache) {
  ClonedVoiceWithReference v;
  // The first quality is the one wanted, the last is the one the voice was cloned for.
  auto first = reload_voice_state(v.pool, Lang::Es, Quality::Fast, v.profile, v.store, Quality::Fast);
  ASSERT_TRUE(first.has_value()) << first.error().display();
  // The fake names a voice after the file it was loaded from, so this name shows that the stored
  // state was used.
  EXPECT_EQ(v.voice_name(*first), "es.state");
  std::filesystem::remove(v.folder / "es.state");  // the cache never reads the disk again
  auto second = reload_voice_state(v.pool, Lang::Es, Quality::Fast, v.profile, v.store, Quality::Fast);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->voice, first->voice);
  EXPECT_EQ(v.factory->last->voices_from_audio, 0);
}

TEST(VoiceStates, ARefusedStateIsMadeAgainUnderItsNameAndTheVoiceStillVerifies) {
  log::ScopedCapture logs;
  ClonedVoiceWithReference v;
  // Must be set before the reload, which loads the engine: the factory applies it to an engine
  // only as it makes it.
  v.factory->configure = [](fakes::FakeEngine& engine) { engine.refuse_states = true; };
  auto voice = reload_voice_state(v.pool, Lang::Es, Quality::Fast, v.profile, v.store, Quality::Fast);
  ASSERT_TRUE(voice.has_value()) << voice.error().display();
  EXPECT_EQ(v.factory->last->voices_from_audio, 1);
  EXPECT_EQ(logs.count("voice.runtime.state_reload"), 1U);
  // The fake writes the target's name into the file, so this text shows that the old bytes were
  // replaced under the same name.
  EXPECT_EQ(test::slurp(v.folder / "es.state"), "state of es.state");
  // Read again from the store, since v.profile is the copy made before the reload.
  auto fresh = resolve_voice(v.store, v.profile.id);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().display();
  EXPECT_EQ(fresh->state_for(Lang::Es), "es.state");
  EXPECT_TRUE(verify_attestation(v.store, *fresh).has_value());
}

TEST(VoiceStates, AnotherQualityGetsItsOwnStateRecordedInCloneJson) {
  ClonedVoiceWithReference v;
  // Only a fast state is stored, so asking for high has to produce another file.
  auto voice = reload_voice_state(v.pool, Lang::Es, Quality::High, v.profile, v.store, Quality::Fast);
  ASSERT_TRUE(voice.has_value()) << voice.error().display();
  EXPECT_TRUE(std::filesystem::exists(v.folder / "state-es-high.safetensors"));
  auto info = read_clone_info(v.folder).value();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->base_quality, Quality::Fast);
  EXPECT_EQ(info->states[Lang::Es][Quality::High], "state-es-high.safetensors");
  auto fresh = resolve_voice(v.store, v.profile.id);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_TRUE(verify_attestation(v.store, *fresh).has_value());
}

TEST(VoiceStates, StateFileNames) {
  // The base quality adds no suffix, while another quality adds its name. A file name that is
  // already recorded is kept as it is, whatever the quality.
  EXPECT_EQ(voice_state_file_name(std::nullopt, Lang::Pt, Quality::Fast, Quality::Fast), "state-pt.safetensors");
  EXPECT_EQ(voice_state_file_name(std::nullopt, Lang::Pt, Quality::Small, Quality::Fast), "state-pt-small.safetensors");
  EXPECT_EQ(voice_state_file_name(std::string("mine.bin"), Lang::Pt, Quality::Small, Quality::Fast), "mine.bin");
}

}  // namespace
}  // namespace voice_states_test
}  // namespace qv::voice_runtime
