// tests/runtime/render_test.cpp - one-shot rendering over the pool, and the test sentences.
#include "qv/voice_runtime/runtime/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "../fakes/runtime_fixture.hpp"
#include "qv/text/splitmix.hpp"
#include "qv/voice_runtime/testtext/test_texts.hpp"

namespace qv::voice_runtime {
namespace render_test {
namespace {

using voice_core::Lang;

struct RenderFixture : fakes::RuntimeFixture {
  RenderFixture() {
    fakes::install_spanish_pack(root.path());
    engines->configure = [this](fakes::FakeEngine& engine) {
      engine.tone_hz = 440.0;
      if (samples) engine.samples_for = [n = *samples](std::string_view) { return n; };
      engine.after_blocks = [this] { engine_done = true; };
    };
  }
  std::optional<std::size_t> samples;
  bool engine_done = false;
};

std::expected<voice_engine::SynthStats, voice_core::VoiceError> render(VoiceRuntime& runtime, float speed,
                                                                       const std::optional<voice_dsp::MasterConfig>& master,
                                                                       const voice_engine::ChunkSink& sink,
                                                                       std::string_view voice = "builtin:es:ana") {
  return render_text(runtime, "hola chat", Lang::Es, voice, std::nullopt, {}, speed, master, sink);
}

TEST(RenderText, NearlyUnitSpeedWithoutMasteringIsTheEnginesOwnOutput) {
  for (float speed : {1.0F, 1.005F, 0.995F, std::nanf("")}) {
    RenderFixture f;
    auto runtime = f.start();
    std::vector<float> samples;
    const auto stats = render(*runtime, speed, std::nullopt, collect_samples(samples)).value();
    EXPECT_EQ(stats, (voice_engine::SynthStats{300, 5, 7, 0.0F})) << speed;
    EXPECT_EQ(samples.size(), 7200U) << speed;
  }
}

TEST(RenderText, ASpeedOfThreeStretchesAsOnePointFive) {
  RenderFixture f;
  auto runtime = f.start();
  std::vector<float> at_three;
  std::vector<float> at_max;
  const auto three = render(*runtime, 3.0F, std::nullopt, collect_samples(at_three)).value();
  const auto max = render(*runtime, 1.5F, std::nullopt, collect_samples(at_max)).value();
  EXPECT_EQ(at_three.size(), at_max.size());
  EXPECT_NEAR(static_cast<double>(at_three.size()), 7200.0 / 1.5, 7200.0 * 0.05);
  EXPECT_EQ(three.audio_ms, at_three.size() * 1000 / 24000);
  EXPECT_EQ(three.synth_ms, 5U);
  EXPECT_EQ(three.first_chunk_ms, 7U);
  EXPECT_FLOAT_EQ(three.rtf, 5.0F / static_cast<float>(three.audio_ms));
  EXPECT_EQ(max.audio_ms, three.audio_ms);
}

TEST(RenderText, ASinkThatStopsDuringTheFlushCancels) {
  RenderFixture f;
  auto runtime = f.start();
  int during_flush = 0;
  const auto stats = render(*runtime, 1.0F, default_master(), [&](std::span<const float>) {
    if (!f.engine_done) return true;
    ++during_flush;
    return false;
  });
  ASSERT_GT(during_flush, 0);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(stats.error().code(), voice_core::Code::Cancelled);
}

TEST(RenderText, AudioUnderOneMillisecondReportsZero) {
  RenderFixture f;
  f.samples = 20;  // 0.8 ms at 24 kHz
  auto runtime = f.start();
  std::vector<float> samples;
  const auto stats = render(*runtime, 1.0F, voice_dsp::MasterConfig{}, collect_samples(samples)).value();
  ASSERT_LT(samples.size(), 24U);
  EXPECT_EQ(stats.audio_ms, 0U);
  EXPECT_EQ(stats.rtf, 0.0F);
}

TEST(RenderText, AnUnknownVoiceFailsBeforeAnyEngineLoads) {
  RenderFixture f;
  auto runtime = f.start();
  std::vector<float> samples;
  EXPECT_FALSE(render(*runtime, 1.0F, std::nullopt, collect_samples(samples), "voz_que_no_existe").has_value());
  EXPECT_FALSE(render(*runtime, 1.0F, std::nullopt, collect_samples(samples), "builtin:es:nadie").has_value());
  EXPECT_EQ(f.engines->loads, 0);
}

TEST(TestTexts, PickDrawsOneSplitMixStep) {
  std::uint64_t picks = 5;
  std::uint64_t draws = 5;
  const std::array<std::string_view, 3> list = {"a", "b", "c"};
  EXPECT_EQ(splitmix_pick(picks, list), list[text::splitmix64_next(draws) % 3]);
  EXPECT_EQ(picks, draws);
  EXPECT_EQ(splitmix_pick(picks, std::span<const std::string_view>{}), "");
}

TEST(TestTexts, EachLanguageHasItsListsInChatStyle) {
  const std::array<std::string_view, 8> symbols = {"🔥", "😂", "❤️", "👏", "😍", "🎉", ":)", "<3"};
  for (Lang lang : voice_core::kAllLangs) {
    const TestTexts& texts = test_texts_for(lang);
    EXPECT_EQ(texts.symbols, symbols);
    EXPECT_EQ(std::set<std::string_view>(texts.user_names.begin(), texts.user_names.end()).size(), 16U);
    int viewers = 0;
    for (std::string_view line : texts.messages) {
      viewers += line.find("1500") != std::string_view::npos ? 1 : 0;
      EXPECT_EQ(line.find('?'), std::string_view::npos) << line;
    }
    EXPECT_EQ(viewers, 1) << voice_core::lang_code(lang);
    for (std::string_view question : texts.questions) EXPECT_TRUE(question.ends_with('?')) << question;
    for (std::string_view name : texts.user_names) {
      EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << name;
    }
  }
  EXPECT_EQ(test_texts_for(Lang::Es).questions[0], "qué juego es este?");
  EXPECT_EQ(test_texts_for(Lang::En).questions[0], "what game is this?");
}

TEST(TestTexts, ATestLineIsStablePerSeedAThirdQuestionsAndHalfWithASymbol) {
  EXPECT_EQ(sample_test_text(Lang::Es, 7), sample_test_text(Lang::Es, 7));
  for (Lang lang : voice_core::kAllLangs) {
    const TestTexts& texts = test_texts_for(lang);
    int questions = 0;
    int with_symbol = 0;
    for (std::uint64_t seed = 0; seed < 10'000; ++seed) {
      const std::string line = sample_test_text(lang, seed);
      std::string_view body = line;
      if (const auto space = line.rfind(' '); space != std::string::npos &&
          std::find(texts.symbols.begin(), texts.symbols.end(), body.substr(space + 1)) != texts.symbols.end()) {
        ++with_symbol;
        body = body.substr(0, space);
      }
      const bool question = std::find(texts.questions.begin(), texts.questions.end(), body) != texts.questions.end();
      const bool message = std::find(texts.messages.begin(), texts.messages.end(), body) != texts.messages.end();
      ASSERT_TRUE(question || message) << line;
      questions += question ? 1 : 0;
    }
    EXPECT_NEAR(questions, 3333, 250) << voice_core::lang_code(lang);
    EXPECT_NEAR(with_symbol, 5000, 250) << voice_core::lang_code(lang);
  }
}

}  // namespace
}  // namespace render_test
}  // namespace qv::voice_runtime
