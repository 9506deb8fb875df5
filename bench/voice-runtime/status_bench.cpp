// status_bench.cpp - the status snapshot (and its JSON form) with the model files of all seven
// languages on disk and stamped, two engines loaded: the first call (hardware probe included)
// and p50, p99 and max over the following calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "fakes/runtime_fixture.hpp"
#include "qv/json/value.hpp"
#include "qv/voice_runtime/runtime/status.hpp"
#include "qv/bench/percentile.hpp"

using namespace std::chrono;
using namespace qv::voice_runtime;
namespace fakes = qv::voice_runtime::fakes;
namespace voice_core = qv::voice_core;

namespace {

// Times the building of a status snapshot together with its rendering to JSON text, on a runtime
// started from the test fixture. Before the clock runs, seven_languages writes the model files and
// returns the catalogue that names them, main puts that catalogue into the runtime's record, and a
// Spanish and an English engine are asked for. The loop then repeats the same two calls, keeping
// the first duration apart from the rest. The size constant goes both into the catalogue entries
// and into the files written, so the two agree.
constexpr std::uint64_t kFileBytes = 1 << 20;

// The digest is 64 letters 'a', not a hash of the bytes written. seven_languages must therefore
// hand write_stamp this same text, and must name the files id + ".bin" as here.
voice_core::CatalogFile file_entry(const std::string& id) {
  return {id, id + ".bin", "https://cdn.example.org/m/" + id + ".bin", std::string(64, 'a'), kFileBytes, "mit", "Ejemplo"};
}

// Every language with a fast pack whose two files lie in `models`, stamped so nothing is hashed.
voice_core::Catalog seven_languages(const std::filesystem::path& models) {
  // Works on a copy, so the fields not replaced below keep their built-in values.
  voice_core::Catalog catalog = *builtin_catalog();
  catalog.catalog_version = "bench-status-1";
  catalog.languages.clear();
  catalog.models.clear();
  for (voice_core::Lang lang : voice_core::kAllLangs) {
    const std::string code(voice_core::lang_code(lang));
    const std::string model = code + ".fast.model";
    const std::string voices = code + ".fast.voices";
    catalog.languages.push_back({code, std::string(voice_core::lang_native_name(lang)), true,
                                 {{voice_core::Quality::Fast, model, voices}}});
    // The ids must be the ones the pack above names, such as es.fast.model for the code es.
    catalog.models.push_back({file_entry(model), voice_core::ModelKind::TtsModel, code});
    catalog.models.push_back({file_entry(voices), voice_core::ModelKind::TtsVoices, code});
    for (const std::string& id : {model, voices}) {
      qv::voice_runtime::test::put_file(models / (id + ".bin"), std::string(kFileBytes, 'x'));
      (void)qv::voice_engine::write_stamp(models / (id + ".bin"), std::string(64, 'a'));
    }
  }
  return catalog;
}

using qv::bench::percentile;

}  // namespace

// Usage: voice_runtime_status_bench [calls, default 500]
int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, so "abc", 0 and -5 all become 1, and times is never
  // empty.
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  fakes::RuntimeFixture f;
  auto runtime = f.start();
  CatalogRecord record;
  record.catalog = std::make_shared<const voice_core::Catalog>(seven_languages(f.root / "models"));
  record.origin = CatalogOrigin::Remote;
  if (!runtime->catalog()->record().replace(std::move(record))) return 1;
  (void)runtime->engine_pool()->get_or_load(voice_core::Lang::Es, voice_core::Quality::Fast);
  (void)runtime->engine_pool()->get_or_load(voice_core::Lang::En, voice_core::Quality::Fast);
  const auto as_text = [](const voice_core::VoiceError& error) { return qv::json::OrderedValue(error.display()); };

  std::vector<double> times;
  double first_ms = 0.0;
  std::size_t models = 0;
  std::size_t bytes = 0;
  // Runs calls + 1 times: with 500, pass 0 goes to first_ms and 500 samples go to times.
  for (int i = 0; i <= calls; ++i) {
    const auto started = steady_clock::now();
    const StatusSnapshot snapshot = status_snapshot(*runtime);
    const std::string text = qv::json::to_text(status_snapshot_json(snapshot, as_text));
    const double ms = duration<double, std::milli>(steady_clock::now() - started).count();
    models = snapshot.models.size();
    bytes = text.size();
    if (i == 0) {
      first_ms = ms;
    } else {
      times.push_back(ms);
    }
  }
  std::printf("status_snapshot + JSON (%zu languages, %zu bytes): first %.2f ms (hardware probe included); "
              "then %d calls: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              models, bytes, first_ms, calls, percentile(times, 0.5), percentile(times, 0.99), percentile(times, 1.0));
  return 0;
}
