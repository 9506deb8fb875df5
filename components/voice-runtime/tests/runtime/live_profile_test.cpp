// tests/runtime/live_profile_test.cpp - a live profile's voice part: the saved reader volume, the
// overrides check, the prerender jobs and the actions output opened ahead of use.
#include "qv/voice_runtime/runtime/live_profile.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <vector>

#include "../fakes/runtime_fixture.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/voice_runtime/preset_ops.hpp"

namespace qv::voice_runtime {
namespace live_profile_test {
namespace {

using voice_core::Lang;

// A runtime whose synth lane holds the background queue (the reader counts as speaking) and whose
// output-lane posts are captured instead of played.
struct LiveFixture : fakes::RuntimeFixture {
  std::shared_ptr<VoiceRuntime> runtime;
  std::optional<async::QueueReceiver<OutputJob>> posted;

  LiveFixture() {
    fakes::install_spanish_pack(root.path());
    runtime = start();
    ActionsShared& actions = *runtime->actions_shared();
    {
      std::lock_guard lock(actions.arbiter.mutex);
      actions.arbiter.reader_speaking = true;
    }
    auto [tx, rx] = async::unbounded<OutputJob>();
    std::lock_guard lock(actions.output_mutex);
    actions.output_lane = std::move(tx);
    posted = std::move(rx);
  }

  VoicePreset saved(std::string name, float volume) {
    VoicePreset preset = new_preset(std::move(name), Lang::Es, "builtin:es:ana");
    preset.volume = volume;
    preset.enhance = false;
    return save_preset(runtime->presets(), preset).value();
  }
  float volume() const { return runtime->reader_shared()->volume.load(); }
  int warm_outputs() {
    std::vector<OutputJob> jobs;
    posted->try_recv_into(jobs, std::numeric_limits<std::size_t>::max());
    return static_cast<int>(std::ranges::count_if(
        jobs, [](const OutputJob& job) { return std::holds_alternative<output_job::WarmOutput>(job); }));
  }
  std::vector<std::string> background() {
    ActionsShared& actions = *runtime->actions_shared();
    std::lock_guard lock(actions.synth_mutex);
    std::vector<std::string> texts;
    for (const SynthJob& job : actions.queue_b) texts.push_back(std::get<fast_job::Prerender>(job).text.text);
    return texts;
  }
};

LiveProfileVoice with_preset(const std::string& id) { return {id, json::Value(), {}}; }

ActionText text_in(std::string text, std::optional<Lang> lang) { return {std::move(text), std::nullopt, lang}; }

TEST(LiveProfileVoice, PresetVolumesApplyAndClearingRestoresTheVolumeFromBefore) {
  LiveFixture f;
  f.runtime->set_reader_volume(0.7F);
  const VoicePreset quiet = f.saved("Bajo", 0.3F);
  const VoicePreset louder = f.saved("Medio", 0.5F);
  EXPECT_EQ(apply_live_profile_voice(*f.runtime, with_preset(quiet.id)).value()->preset, quiet);
  EXPECT_FLOAT_EQ(f.volume(), 0.3F);
  EXPECT_EQ(active_preset(*f.runtime->slots()), quiet);
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, with_preset("  " + louder.id + " ")));
  EXPECT_FLOAT_EQ(f.volume(), 0.5F);
  EXPECT_EQ(apply_live_profile_voice(*f.runtime, std::nullopt).value(), std::nullopt);
  EXPECT_FLOAT_EQ(f.volume(), 0.7F);
  EXPECT_EQ(live_voice_override(*f.runtime->slots()), std::nullopt);
}

TEST(LiveProfileVoice, AnOverrideWithoutPresetAfterOneWithPresetRestoresTheSavedVolume) {
  LiveFixture f;
  f.runtime->set_reader_volume(0.6F);
  const VoicePreset quiet = f.saved("Bajo", 0.2F);
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, with_preset(quiet.id)));
  EXPECT_FLOAT_EQ(f.volume(), 0.2F);
  const auto laid = apply_live_profile_voice(*f.runtime, with_preset("   ")).value();
  ASSERT_TRUE(laid.has_value());
  EXPECT_EQ(laid->preset, std::nullopt);
  EXPECT_FLOAT_EQ(f.volume(), 0.6F);
  EXPECT_EQ(active_preset(*f.runtime->slots()), current_preset(*f.runtime->slots()));
}

TEST(LiveProfileVoice, InvalidOverridesOrAnUnknownPresetChangeNothing) {
  LiveFixture f;
  f.runtime->set_reader_volume(0.6F);
  const VoicePreset quiet = f.saved("Bajo", 0.2F);
  LiveProfileVoice first = with_preset(quiet.id);
  first.prerender = {text_in("hola", Lang::Es)};
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, first));
  const auto before = live_voice_override(*f.runtime->slots());
  (void)f.warm_outputs();

  LiveProfileVoice bad;
  bad.reader_overrides = json::read_text<json::Value>("[1, 2]").value();
  bad.prerender = {text_in("otra", std::nullopt)};
  const auto refused = apply_live_profile_voice(*f.runtime, bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().detail(), "reader_overrides debe ser un objeto");
  const auto unknown = apply_live_profile_voice(*f.runtime, with_preset("preset-x-1"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().detail(), "perfil de lectura inexistente: preset-x-1");

  EXPECT_EQ(live_voice_override(*f.runtime->slots()), before);
  EXPECT_FLOAT_EQ(f.volume(), 0.2F);
  EXPECT_EQ(f.background(), (std::vector<std::string>{"hola"}));
  EXPECT_EQ(f.warm_outputs(), 0);
}

TEST(LiveProfileVoice, PrerenderJobsAreSortedByLanguageAndReplaceEarlierOnes) {
  LiveFixture f;
  LiveProfileVoice voice;
  voice.prerender = {text_in("old", Lang::Fr)};
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, voice));
  voice.prerender = {text_in("en 1", Lang::En), text_in("none 1", std::nullopt), text_in("es 1", Lang::Es),
                     text_in("en 2", Lang::En), text_in("none 2", std::nullopt), text_in("nl", Lang::Nl)};
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, voice));
  EXPECT_EQ(f.background(), (std::vector<std::string>{"none 1", "none 2", "es 1", "en 1", "en 2", "nl"}));
}

TEST(LiveProfileVoice, AnEmptyListStillClearsAndOpensTheOutputWhileClearingOpensNothing) {
  LiveFixture f;
  LiveProfileVoice voice;
  voice.prerender = {text_in("uno", Lang::Es)};
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, voice));
  EXPECT_EQ(f.warm_outputs(), 1);
  voice.prerender.clear();
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, voice));
  EXPECT_TRUE(f.background().empty());
  EXPECT_EQ(f.warm_outputs(), 1);

  voice.prerender = {text_in("dos", Lang::Es)};
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, voice));
  (void)f.warm_outputs();
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, std::nullopt));
  EXPECT_TRUE(f.background().empty());
  EXPECT_EQ(f.warm_outputs(), 0);
}

TEST(LiveProfileVoice, AtMost64PrerenderJobsArePostedAndTheRestIsLogged) {
  log::ScopedCapture logs;
  LiveFixture f;
  LiveProfileVoice voice;
  for (int i = 0; i < 100; ++i) voice.prerender.push_back(text_in(std::to_string(i), Lang::Es));
  ASSERT_TRUE(apply_live_profile_voice(*f.runtime, voice));
  const std::vector<std::string> posted = f.background();
  ASSERT_EQ(posted.size(), kMaxPrerenderJobs);
  EXPECT_EQ(posted.front(), "0");
  EXPECT_EQ(posted.back(), "63");
  EXPECT_EQ(logs.count("voice.actions.prerender_dropped"), 1U);
}

}  // namespace
}  // namespace live_profile_test
}  // namespace qv::voice_runtime
