// tests/runtime/status_test.cpp - the status snapshot of a running runtime, its JSON form, the
// reader-idle test, download progress and the downloads registry.
#include "qv/voice_runtime/runtime/status.hpp"

#include <gtest/gtest.h>

#include "../fakes/runtime_fixture.hpp"
#include "qv/json/value.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

namespace qv::voice_runtime {
namespace status_test {
namespace {

using voice_core::Lang;

// Given to `status_snapshot_json` as the way to write an error, so the JSON holds the display text
// and not a structured error.
json::OrderedValue error_as_text(const voice_core::VoiceError& error) { return error.display(); }

// Keeps the order in which the object lists its keys, so a comparison with a vector checks the
// order as well as the names.
std::vector<std::string> keys_of(const json::OrderedValue& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Supplies a hardware cell whose probe only counts its calls and returns default hardware. The
// probe captures `this`, so the fixture must stay in place and outlive any use of the cell.
struct StatusFixture : fakes::RuntimeFixture {
  StatusFixture() {
    hardware = std::make_shared<voice_engine::HardwareInfoCell>([this] {
      ++probes;
      return voice_core::HardwareInfo{};
    });
  }
  // Passes its own set of services to the start so that the counting cell is used; the
  // configuration and the sink still come from the base fixture.
  std::shared_ptr<VoiceRuntime> start_probed() {
    RuntimeServices services;
    services.reader_output = fakes::fake_output_factory(reader_log);
    services.actions_output = fakes::fake_output_factory(actions_log);
    services.engine_factory = engines;
    services.hardware = hardware;
    return start_runtime(config(), sink, std::move(services)).value();
  }
  std::shared_ptr<voice_engine::HardwareInfoCell> hardware;
  // Rises by one for each real probe: 0 after a start alone, and 1 however often the status or the
  // plan is asked for afterwards.
  int probes = 0;
};

// The catalogue of a record put in force by hand.
void put_in_force(VoiceRuntime& runtime, voice_core::Catalog catalog) {
  // Fills in the fields that stay null with the built-in catalogue, so that the JSON can be
  // checked with values in them. The etag includes its own quotes, as HTTP etags do.
  CatalogRecord record;
  record.catalog = std::make_shared<const voice_core::Catalog>(std::move(catalog));
  record.origin = CatalogOrigin::Remote;
  record.etag = "\"v9\"";
  record.refreshed_at_ms = 1'700'000'000'000;
  record.last_error = voice_core::VoiceError(voice_core::Code::Download, "catálogo: sin sesión");
  // A fatal assertion returns only from the function it stands in, which must be void. The calling
  // test would go on after a failure here.
  ASSERT_TRUE(runtime.catalog()->record().replace(std::move(record)));
}

TEST(RuntimeStatus, TheTenKeysInOrderWithAnEmptyPoolAndTheHardwareProbedOnce) {
  StatusFixture f;
  auto runtime = f.start_probed();
  const StatusSnapshot first = status_snapshot(*runtime);
  const json::OrderedValue status = status_snapshot_json(first, error_as_text);
  // The vector comparison makes the key order part of the contract: a moved key fails just like a
  // missing one.
  EXPECT_EQ(keys_of(status), (std::vector<std::string>{"hw", "plan", "quality", "engines", "reader", "models", "asr", "catalog",
                                                       "qvtts_version", "whisper_version"}));
  EXPECT_EQ(status["quality"], "fast");
  EXPECT_TRUE(status["engines"].is_array());
  EXPECT_TRUE(status["engines"].empty());
  EXPECT_EQ(status["whisper_version"], "");
  // `speaking_seq` is null when nothing is being spoken, because 0 is a real sequence number.
  EXPECT_EQ(json::to_text(status["reader"]),
            R"({"enabled":false,"paused":false,"pending":0,"in_flight":0,"speaking_seq":null,"pushed":0,"inbox_dropped":0})");
  // With the built-in catalogue there is no etag, refresh time or error, and each of them is
  // written as null.
  EXPECT_EQ(json::to_text(status["catalog"]),
            R"({"catalog_version":"builtin-2026.10.14.2","schema":1,"origin":"builtin","etag":null,"languages":7,)"
            R"("refreshed_at_ms":null,"last_error":null})");
  (void)status_snapshot(*runtime);
  (void)hardware_plan(*runtime);
  // Two snapshots and one plan have asked for the hardware by now, and all three must share the
  // result of the first probe.
  EXPECT_EQ(f.probes, 1);
}

TEST(RuntimeStatus, LoadedEnginesAreListedInThePoolsOrder) {
  StatusFixture f;
  auto runtime = f.start_probed();
  ASSERT_TRUE(runtime->engine_pool()->get_or_load(Lang::En, voice_core::Quality::Fast));
  ASSERT_TRUE(runtime->engine_pool()->get_or_load(Lang::Es, voice_core::Quality::Fast));
  const StatusSnapshot snapshot = status_snapshot(*runtime);
  ASSERT_EQ(snapshot.engines.size(), 2U);
  // English was loaded first and is listed first. The name and the sample rate come from the fake
  // engine.
  EXPECT_EQ(snapshot.engines[0], (EngineStatus{"fake", voice_core::DeviceSpec::cpu(), 24000, Lang::En}));
  EXPECT_EQ(snapshot.engines[1].lang, Lang::Es);
  EXPECT_EQ(json::to_text(status_snapshot_json(snapshot, error_as_text)["engines"][0]),
            R"({"name":"fake","device":"cpu","sample_rate":24000,"lang":"en"})");
}

TEST(RuntimeStatus, ModelsListTheCataloguesSevenLanguagesThenLanguagesWithFilesOnDisk) {
  StatusFixture f;
  auto runtime = f.start_probed();
  voice_core::Catalog catalog = *builtin_catalog();
  catalog.catalog_version = "t-1";
  // Only "es" should survive from these: "xx" is not a known language code and the flag of "de" is
  // false. Dutch is missing here on purpose and enters through its file on disk.
  catalog.languages = {{"es", "Español", true, {}}, {"xx", "Desconocida", true, {}}, {"de", "Deutsch", false, {}}};
  catalog.asr.clear();
  put_in_force(*runtime, catalog);
  const auto nl = voice_core::model_file_name(Lang::Nl, voice_core::Quality::Fast);
  // Ten bytes are enough, since the listing needs only a file under the expected name. The
  // language then appears after those of the catalogue.
  test::put_file(f.root / "models" / nl.model_file, std::string(10, 'x'));

  const StatusSnapshot snapshot = status_snapshot(*runtime);
  ASSERT_EQ(snapshot.models.size(), 2U);
  EXPECT_EQ(snapshot.models[0].lang, Lang::Es);
  EXPECT_EQ(snapshot.models[1].lang, Lang::Nl);
  EXPECT_GT(snapshot.models[1].bytes_on_disk, 0U);
  // The count is 1, not 3, because the two skipped languages are left out here too. The etag's own
  // quotes come out escaped, and the error text is what `error_as_text` returns.
  EXPECT_EQ(json::to_text(status_snapshot_json(snapshot, error_as_text)["catalog"]),
            R"({"catalog_version":"t-1","schema":1,"origin":"remote","etag":"\"v9\"","languages":1,)"
            R"("refreshed_at_ms":1700000000000,"last_error":"descarga fallida: catálogo: sin sesión"})");
  // No speech-recognition entry in force: the built-in one's status.
  ASSERT_TRUE(snapshot.asr.has_value());
  // The first argument is the catalogue in force and the second the fallback. An empty first one
  // therefore gives the built-in choice, which is what the snapshot must show.
  EXPECT_EQ(snapshot.asr->id, choose_asr_entry(voice_core::Catalog{}, *builtin_catalog())->file.id);
  EXPECT_EQ(snapshot.asr->state, voice_engine::ModelFileState::Missing);
}

TEST(RuntimeStatus, TheSpeechRecognitionEntryIsTheDefaultOneAndNullWhenNoCatalogueHasAny) {
  StatusFixture f;
  auto runtime = f.start_probed();
  voice_core::Catalog catalog = *builtin_catalog();
  // With a single entry, picking the first and picking the default would look the same; making the
  // second of two the default tells them apart.
  ASSERT_GE(catalog.asr.size(), 2U);
  for (auto& entry : catalog.asr) entry.is_default = false;
  catalog.asr[1].is_default = true;
  const std::string wanted = catalog.asr[1].file.id;
  // Passes a copy, so the local `catalog` can still serve as the fallback below.
  put_in_force(*runtime, catalog);
  EXPECT_EQ(asr_model_for(runtime->models(), Lang::Es).value().id, wanted);

  const voice_core::Catalog none;
  // Compares addresses: the result points into the catalogue that was passed in and is valid only
  // as long as that catalogue is.
  EXPECT_EQ(choose_asr_entry(none, catalog), &catalog.asr[1]);
  EXPECT_EQ(choose_asr_entry(none, none), nullptr);
  StatusSnapshot snapshot;
  // A default snapshot has no speech-recognition entry, and the JSON gives null for it.
  EXPECT_EQ(status_snapshot_json(snapshot, error_as_text)["asr"], nullptr);
}

TEST(RuntimeStatus, ReaderCountersAndTheSpeakingSequence) {
  // The stored number is the sequence plus one, so that 0 can mean nobody is speaking: 8 reads as
  // 7, 1 as sequence 0, and 0 as no value.
  struct Case {
    std::uint64_t stored;
    std::optional<std::uint64_t> reported;
  };
  for (const Case& c : {Case{0, std::nullopt}, Case{8, 7}, Case{1, 0}}) {
    ReaderShared reader;
    reader.speaking_seq.store(c.stored);
    reader.pending.store(3);
    reader.pushed.store(11);
    reader.inbox_dropped.store(2);
    reader.enabled.store(true);
    // The status reports the number of entries in flight and not their contents, so this one entry
    // becomes a 1.
    reader.in_flight.push_back({CancelToken{}, 4});
    const ReaderStatus status = reader_status(reader);
    EXPECT_EQ(status.speaking_seq, c.reported) << c.stored;
    EXPECT_EQ(status, (ReaderStatus{true, false, 3, 1, c.reported, 11, 2}));
  }
}

TEST(RuntimeStatus, TheReaderIsIdleOnlyWithNothingPendingNothingInFlightAndNoStop) {
  StatusFixture f;
  // Idleness is read through a const runtime. The counters can still be set below because
  // `reader_shared()` hands out the shared state itself.
  std::shared_ptr<const VoiceRuntime> runtime = f.start_probed();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const ReaderIdle idle(stop, runtime);
  EXPECT_TRUE(idle());
  runtime->reader_shared()->pending.store(1);
  EXPECT_FALSE(idle());
  runtime->reader_shared()->pending.store(0);
  // Pending is back to 0, so only the stop flag can make the next answer false.
  stop->store(true);
  const ReaderIdle& by_reference = idle;
  EXPECT_FALSE(by_reference());
  // A copy must follow the same flag as the original; with a flag of its own it would still answer
  // true.
  EXPECT_FALSE(ReaderIdle(idle)());
}

TEST(RuntimeStatus, DownloadProgressAddsTheCompletedFilesAndSendsOneEventPerReport) {
  auto sink = std::make_shared<fakes::RecordingSink>();
  // The last two numbers are the bytes of the files already completed, 1200, and the size of the
  // whole pack, 5000.
  const auto report = report_download_progress(sink, Lang::Fr, 1200, 5000);
  report({"fr.fast.model", "fr-fast.gguf", 500, 3000, voice_engine::DownloadPhase::Downloading});
  report({"fr.fast.model", "fr-fast.gguf", 3000, 3000, voice_engine::DownloadPhase::Done});
  const auto events = sink->events();
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].kind(), EventKind::Download);
  const auto& first = std::get<DownloadProgress>(events[0].payload);
  // Pack progress is 1200 + 500 = 1700 of 5000, while the file's own 500 of 3000 is kept beside
  // it.
  EXPECT_EQ(first, (DownloadProgress{Lang::Fr, 1700, 5000, "fr.fast.model", "fr-fast.gguf",
                                     voice_engine::DownloadPhase::Downloading, 500, 3000}));
  EXPECT_EQ(json::to_text(download_progress_json(first)),
            R"({"lang":"fr","pack_received":1700,"pack_total":5000,"id":"fr.fast.model","file":"fr-fast.gguf",)"
            R"("phase":"downloading","received":500,"total":3000})");
  // 1200 + 3000 = 4200. A file's Done phase does not mean the pack is complete, as 800 bytes are
  // still to come.
  EXPECT_EQ(std::get<DownloadProgress>(events[1].payload).pack_received, 4200U);
}

TEST(RuntimeStatus, CancellingADownloadSetsItsFlagAndOnlyFinishingRemovesIt) {
  LanguageDownloads downloads;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // With no entry for the language there is nothing to cancel, and the call returns false.
  EXPECT_FALSE(cancel_download(downloads, Lang::De));
  downloads.add(Lang::De, flag);
  EXPECT_TRUE(cancel_download(downloads, Lang::De));
  // Cancelling only raises the shared flag and leaves the entry in place, so a second call still
  // finds it. The language counts as downloading until the download itself reports its end.
  EXPECT_TRUE(cancel_download(downloads, Lang::De));
  EXPECT_TRUE(flag->load());
  EXPECT_TRUE(is_downloading(downloads, Lang::De));
  finish_download(downloads, Lang::De);
  EXPECT_FALSE(is_downloading(downloads, Lang::De));
  EXPECT_FALSE(cancel_download(downloads, Lang::De));
  // Finishing a language that has no entry any more is allowed.
  finish_download(downloads, Lang::De);
}

TEST(RuntimeStatus, EmitStatusSendsTheSnapshotAsAStatusEvent) {
  StatusFixture f;
  auto runtime = f.start_probed();
  emit_status(*runtime);
  const auto events = f.sink->events();
  // Exactly one event also shows that the start itself put none in this list.
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].kind(), EventKind::Status);
  EXPECT_TRUE(std::holds_alternative<StatusSnapshot>(events[0].payload));
}

TEST(RuntimeStatus, TheModelManagerCarriesTheStartsRegistryAndTheBaseUrlWithoutTrailingSlashes) {
  StatusFixture f;
  RuntimeConfig config = f.config();
  // The registry is made before the start and must be used as it is: the check below compares
  // pointers, so a copy of its contents would fail.
  config.downloads = std::make_shared<LanguageDownloads>();
  // Ends in two slashes to show that all trailing ones go, not just one.
  config.model_base_url = "http://127.0.0.1:9/mirror//";
  RuntimeServices services;
  services.reader_output = fakes::fake_output_factory(f.reader_log);
  services.actions_output = fakes::fake_output_factory(f.actions_log);
  services.engine_factory = f.engines;
  services.hardware = f.hardware;
  auto runtime = start_runtime(config, f.sink, std::move(services)).value();
  EXPECT_EQ(runtime->models().downloads, config.downloads);
  EXPECT_EQ(runtime->models().catalog, runtime->catalog());
  EXPECT_EQ(runtime->models().models_dir, f.root / "models");
  EXPECT_EQ(runtime->models().downloader->options().base_url, "http://127.0.0.1:9/mirror");
  EXPECT_EQ(runtime->models().downloader->options().user_agent, "Quorvane-agent-voice/0.1.0");
  // The start must not probe the hardware; that waits until a status or a plan is asked for.
  EXPECT_EQ(f.probes, 0);
}

}  // namespace
}  // namespace status_test
}  // namespace qv::voice_runtime
