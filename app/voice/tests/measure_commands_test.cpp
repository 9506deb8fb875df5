// tests/measure_commands_test.cpp - `voice_calibrate` and the benchmark commands.
#include "voice/commands/benchmark.hpp"
#include "voice/commands/calibration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "command_fixture.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/voice_engine/calibration.hpp"

namespace qv::app::voice {
namespace measure_commands_test {
namespace {

// Runs the calibration and benchmark commands to their end through the shared fixture and compares
// fresh results with remembered ones. The calibration test reads the cache file with slurp, plants
// a result in it that a measurement could not give here, and sees from the next answers whether
// the file or a new measurement was used. The benchmark test needs a started runtime and then
// marks its reader as busy. slurp returns an empty string when the file cannot be opened.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class MeasureCommands : public test::CommandFixture {};

// The fixture's pack files are no real model, so every measurement is the CPU's load error: enough
// to tell a fresh measurement from a cached answer.
TEST_F(MeasureCommands, CalibrationReusesItsCacheUnlessForced) {
  VoicePrefs prefs = VoicePrefs::defaults();
  // The first call names no language, so the "es" in its answer has to come from this setting.
  prefs.reader.default_lang = voice_core::Lang::Es;
  start(prefs);
  // Arguments are named first: GCC 12 mishandles braced temporaries in a coroutine's arguments.
  const CalibrateArgs reader_lang;
  const json::OrderedValue measured = run(voice_calibrate(runtime_, service_, reader_lang)).value();
  EXPECT_EQ(test::keys_of(measured), (std::vector<std::string>{"version", "fingerprint", "lang", "scores", "best"}));
  EXPECT_EQ(measured["lang"], "es") << "the reader's language";
  ASSERT_FALSE(measured["scores"].empty());
  EXPECT_EQ(measured["scores"][0]["device"], "cpu");
  EXPECT_TRUE(measured["scores"][0]["error"].is_string());
  // The CPU score carries an error, so there is no device to name as best.
  EXPECT_TRUE(measured["best"].is_null());

  const std::filesystem::path cache =
      voice_engine::calibration_path(data_dir() / "cache", measured["fingerprint"].get<std::string>());
  ASSERT_TRUE(std::filesystem::exists(cache));
  // Starting from the file just written keeps its version, fingerprint and language; only the
  // scores and the best device change.
  voice_engine::Calibration planted = json::read_text<voice_engine::Calibration>(slurp(cache)).value();
  planted.scores = {{voice_core::DeviceSpec::cpu(), 0.4F, 90, 300, std::nullopt}};
  planted.best = voice_core::DeviceSpec::cpu();
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // the next command reads it.
  std::ofstream(cache) << voice_engine::calibration_file_text(planted);

  // Names the language that the first call took from the settings, so both calls must share one
  // cache entry.
  const CalibrateArgs spanish{voice_core::Lang::Es, false};
  const json::OrderedValue cached = run(voice_calibrate(runtime_, service_, spanish)).value();
  EXPECT_EQ(cached["best"], "cpu") << "answered from the cache file";
  EXPECT_EQ(engines_->loads.load(), 0) << "the calibration never uses the runtime's pool";

  const CalibrateArgs force{std::nullopt, true};
  const json::OrderedValue forced = run(voice_calibrate(runtime_, service_, force)).value();
  EXPECT_TRUE(forced["best"].is_null()) << "measured again";
  EXPECT_TRUE(forced["scores"][0]["error"].is_string());
  // The forced run replaces the planted "cpu" in the file as well as in the answer.
  EXPECT_EQ(json::read_text<voice_engine::Calibration>(slurp(cache)).value().best, std::nullopt) << "rewritten";
}

TEST_F(MeasureCommands, CalibrationOfALanguageTheCatalogueDoesNotOfferWritesNothing) {
  start();
  const CalibrateArgs english{voice_core::Lang::En, std::nullopt};
  const auto refused = run(voice_calibrate(runtime_, service_, english));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "VOICE_INVALID_INPUT");
  // The refusal comes before the cache folder is created.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "cache"));
}

TEST_F(MeasureCommands, TheBenchmarkCommandsOverTheRunningRuntime) {
  // Must run before start(): without a runtime the command answers with an error, while a running
  // one without results answers null.
  EXPECT_EQ(run(voice_benchmark_last(runtime_, service_)).error().code, "VOICE_ENGINE_INIT");
  RuntimeHandle running = start();
  EXPECT_TRUE(run(voice_benchmark_last(runtime_, service_)).value().is_null()) << "before any benchmark";
  EXPECT_TRUE(run(voice_benchmark_cancel(runtime_, service_)).value().is_null()) << "nothing runs";

  const BenchmarkArgs reader_lang;
  const json::OrderedValue measured = run(voice_benchmark(runtime_, service_, reader_lang)).value();
  EXPECT_EQ(measured["lang"], "es");
  EXPECT_EQ(measured["phrases"], 3);
  EXPECT_EQ(measured["verdict"], "fast");
  // The last result is the complete report, equal to what the benchmark itself returned.
  EXPECT_EQ(run(voice_benchmark_last(runtime_, service_)).value(), measured);

  // The reader has an utterance in synthesis. (Its pending count is the planner's to write: a value
  // stored here could be overwritten by the planner's next message.)
  const auto reader = running->reader_shared();
  // A marker number by which the test finds its own entry again.
  constexpr std::uint64_t kBusySeq = 1'000'000;
  {
    // The inner block gives the mutex back before the benchmark runs, because the command has to
    // look at the reader's state.
    std::lock_guard lock(reader->in_flight_mutex);
    reader->in_flight.emplace_back(voice_runtime::CancelToken{}, kBusySeq);
  }
  const BenchmarkArgs spanish{voice_core::Lang::Es};
  const auto busy = run(voice_benchmark(runtime_, service_, spanish));
  ASSERT_FALSE(busy.has_value());
  // A busy reader makes the command fail at once instead of measuring alongside the speech.
  EXPECT_EQ(busy.error().code, "VOICE_CANCELLED");
  std::lock_guard lock(reader->in_flight_mutex);
  // Takes out only the planted entry, so the runtime does not shut down with an utterance that
  // never existed and any real entry stays.
  std::erase_if(reader->in_flight, [](const auto& entry) { return entry.second == kBusySeq; });
}

}  // namespace
}  // namespace measure_commands_test
}  // namespace qv::app::voice
