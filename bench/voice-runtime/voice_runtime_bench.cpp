// voice_runtime_bench.cpp - catalogue validation at the list limits, and resolving a cloned voice,
// which hashes every covered file on every call (a 30 s reference recording, two 8 MB states).
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_runtime/catalog/validation.hpp"
#include "qv/voice_runtime/voices/selection.hpp"
#include "qv/voice_runtime/voices/voice_files.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <fstream>
#include <string>

namespace qv::voice_runtime {
namespace {

using voice_core::Catalog;

// Registers two Google Benchmark cases: one validates a catalogue filled up to its limits, the
// other resolves a cloned voice from files in a temporary folder. Both build their input before
// the timed loop and check it there, so a rejected input shows up as an error and not as a quick
// result. The catalogue entries for models, processing and speech recognition all get their file
// part from file_entry and differ only by id.
voice_core::CatalogFile file_entry(std::string id) {
  return {id, id + ".bin", "https://cdn.example.org/m/" + id + ".bin", std::string(64, 'a'), 1000, "mit", "Ejemplo"};
}

// Languages, models, voices and processing entries at 1024 each; the speech-recognition list can
// only hold one entry per model size, so it has two.
Catalog full_catalog() {
  Catalog catalog;
  catalog.schema = 1;
  catalog.catalog_version = "bench-1";
  for (int i = 0; i < 1024; ++i) {
    // Writes i as three base-26 letters so that each language gets its own code: 0 gives aaa, 27
    // gives abb and 1023 gives bnj.
    const std::string code = fmt::format("{}{}{}", char('a' + i / 676 % 26), char('a' + i / 26 % 26), char('a' + i % 26));
    catalog.languages.push_back({code, "Lengua", true, {}});
    catalog.models.push_back({file_entry(fmt::format("m{}", i)), voice_core::ModelKind::TtsModel, code});
    // Every voice belongs to aaa, the code made for i = 0, so only the number in the id tells them
    // apart.
    catalog.voices.push_back({fmt::format("builtin:aaa:v{}", i), "aaa", voice_core::Gender::Female,
                              fmt::format("v{}", i), false, voice_core::VoiceLicence::Cc0, "Voz", {}, false});
    catalog.dsp.push_back({voice_core::DspKind::Denoiser, file_entry(fmt::format("d{}", i)), false});
  }
  catalog.asr = {{voice_core::AsrSize::Base, file_entry("asr.base"), true},
                 {voice_core::AsrSize::Small, file_entry("asr.small"), false}};
  return catalog;
}

void BM_ValidateFullCatalog(benchmark::State& state) {
  const Catalog catalog = full_catalog();
  voice_core::CatalogPolicy policy = voice_core::default_catalog_policy();
  // The URLs from file_entry point at this host, so the policy has to list it.
  policy.allowed_hosts = {"cdn.example.org"};
  // A catalogue refused early would time only the work up to the refusal. After an error set here
  // the loop below runs no iterations.
  if (!validate_catalog(catalog, policy, "0.1.0")) state.SkipWithError("the benchmark catalogue does not validate");
  for (auto _ : state) benchmark::DoNotOptimize(validate_catalog(catalog, policy, "0.1.0"));
}
BENCHMARK(BM_ValidateFullCatalog)->Unit(benchmark::kMillisecond);

void BM_ResolveClonedVoice(benchmark::State& state) {
  testing::TempFolder root("qv-bench-voices-");
  VoiceStore store = VoiceStore::open(root / "voices");
  const auto folder = root / "voices" / "bench-voz";
  std::filesystem::create_directories(folder);
  // 30 * 48000 * 2 is 2,880,000 bytes of one repeated letter, with no WAV header. The stream is a
  // temporary, so the file is flushed and closed when the statement ends, before anything reads
  // it.
  std::ofstream(folder / "ref.wav", std::ios::binary) << std::string(30 * 48000 * 2, 'w');  // 30 s, 48 kHz, 16 bit
  std::ofstream(folder / "es.state", std::ios::binary) << std::string(8 << 20, 's');
  std::ofstream(folder / "en.state", std::ios::binary) << std::string(8 << 20, 't');
  voice_core::ClonedSource source{"ref.wav",
                                  {{voice_core::Lang::Es, "es.state"}, {voice_core::Lang::En, "en.state"}},
                                  {"frase", "ph", "nh", "frase", 0.0F, 0, "asr.base", "ad", "Ana", 0}};
  // The profile's id is also the name of the folder created above, and the source names the three
  // files by their names inside it.
  voice_core::VoiceProfile profile{"bench-voz", "Voz", voice_core::VoiceKind::Cloned, voice_core::Lang::Es,
                                   std::nullopt, 0, source};
  if (!write_voice_profile(store, profile, MicCapture{"USB"})) state.SkipWithError("cannot write the voice");
  for (auto _ : state) {
    auto voice = resolve_voice(store, "bench-voz");
    if (!voice) state.SkipWithError(voice.error().display().c_str());
    benchmark::DoNotOptimize(voice);
  }
  // One iteration counts 2,880,000 + 16,777,216 = 19,657,216 bytes, the recording plus both
  // states. Change this sum together with the file sizes above, or the reported throughput will be
  // wrong.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (30 * 48000 * 2 + (16 << 20)));
}
BENCHMARK(BM_ResolveClonedVoice)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::voice_runtime

BENCHMARK_MAIN();
