// Tests of the catalogue's HTTP source, its cache, its refresh and the language packs.
#include "qv/voice_runtime/catalog/catalog_refresh.hpp"
#include "qv/voice_runtime/catalog/catalog_source.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"

#include "../voices/cloned_voice_fixture.hpp"
#include "fixture_catalog.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/voice_runtime/catalog/document.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace qv::voice_runtime {
namespace catalog_refresh_test {
namespace {

using test::fixture_policy;
using test::kFixtureCatalog;
using test::put_file;
using test::slurp;
using voice_core::Lang;
using voice_core::Quality;

// Creates a source on the fake server's "/catalog" route. A failed creation throws from value()
// and so fails the test at once.
std::unique_ptr<HttpCatalogSource> source_for(const testing::FakeCloud& cloud) {
  return HttpCatalogSource::create(cloud.base_url() + "/catalog", std::nullopt, 5'000).value();
}

// Returns the error text, or the marker "(fetched)" on success, so that a single string comparison
// covers both outcomes. Each call builds a new source and sends one request.
std::string fetch_error(const testing::FakeCloud& cloud) {
  auto fetched = source_for(cloud)->fetch(std::nullopt);
  return fetched ? std::string("(fetched)") : fetched.error().display();
}

TEST(HttpCatalogSourceTest, HeadersEtagAndNotModified) {
  testing::FakeCloud cloud;
  // The replies are used up in order: the first request gets the 200 with its ETag, the second
  // gets the 304.
  cloud.on("GET", "/catalog").reply(200, std::string(kFixtureCatalog)).header("ETag", "\"v7\"").reply(304);
  auto source = source_for(cloud);
  auto fetched = source->fetch(std::nullopt).value();
  // The ETag keeps its quotes, because it must go back to the server exactly as it came.
  EXPECT_EQ(std::get<Fetched>(fetched).etag, "\"v7\"");
  EXPECT_EQ(std::get<Fetched>(fetched).catalog.catalog_version, "2026.11.02+rc-1");
  EXPECT_TRUE(std::holds_alternative<NotModified>(source->fetch("\"v7\"").value()));
  const auto requests = cloud.requests();
  // Asserted before the indexing below, which would otherwise read past the end if a request were
  // missing.
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].header("User-Agent"), "Quorvane-agent-voice/0.1.0");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_FALSE(requests[0].header("If-None-Match").has_value());
  EXPECT_FALSE(requests[0].header("Authorization").has_value());
  EXPECT_EQ(requests[1].header("If-None-Match"), "\"v7\"");
}

TEST(HttpCatalogSourceTest, ANonAsciiEtagIsDropped) {
  testing::FakeCloud cloud;
  // The two escaped bytes are the UTF-8 form of an accented e. The catalogue is still accepted and
  // only the tag is lost, so the next request would simply be unconditional.
  cloud.on("GET", "/catalog").reply(200, std::string(kFixtureCatalog)).header("ETag", "\"caf\xc3\xa9\"");
  auto fetched = source_for(cloud)->fetch(std::nullopt).value();
  EXPECT_FALSE(std::get<Fetched>(fetched).etag.has_value());
}

TEST(HttpCatalogSourceTest, FailedAnswers) {
  // A 2xx status is not enough: 204 is refused as well. The 302 is reported as a failure too, not
  // followed.
  const std::pair<unsigned, std::string_view> statuses[] = {{204, "descarga fallida: catálogo: http 204"},
                                                           {302, "descarga fallida: catálogo: http 302"},
                                                           {500, "descarga fallida: catálogo: http 500"}};
  for (const auto& [status, text] : statuses) {
    testing::FakeCloud cloud;
    // A 204 answer carries no body.
    cloud.on("GET", "/catalog").reply(status, status == 204 ? "" : "{}");
    EXPECT_EQ(fetch_error(cloud), text);
  }
  // Here the transfer succeeds and the text is cut short, so the error is one of invalid input and
  // not of a failed download. Only the start is compared, which leaves the parser's own wording
  // free.
  testing::FakeCloud bad_json;
  bad_json.on("GET", "/catalog").reply(200, "{\"schema\": 1");
  EXPECT_TRUE(fetch_error(bad_json).starts_with("entrada inválida: catálogo: ")) << fetch_error(bad_json);
}

TEST(HttpCatalogSourceTest, TheBodyCap) {
  // A JSON document padded with white space to an exact size.
  const auto padded = [](std::size_t size) {
    // White space after a JSON document is valid, so size alone decides between acceptance and
    // refusal. The size must not be below the fixture's length, or the unsigned subtraction would
    // wrap.
    std::string body(kFixtureCatalog);
    body.append(size - body.size(), ' ');
    return body;
  };
  // With a chunked answer no length is known in advance, so the cap must also hold while the body
  // is being read.
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "with Content-Length" : "chunked, no length announced");
    testing::FakeCloud cloud;
    testing::Route route = cloud.on("GET", "/catalog");
    route.reply(200, padded(kMaxCatalogBytes));
    if (!announced) route.chunked();
    route.reply(200, padded(kMaxCatalogBytes + 1));
    if (!announced) route.chunked();
    // The first reply has exactly the permitted size and passes; the second has one byte more and
    // is refused.
    EXPECT_EQ(fetch_error(cloud), "(fetched)");
    EXPECT_EQ(fetch_error(cloud), "descarga fallida: catálogo demasiado grande");
  }
}

// A source that answers what the test queues.
class ScriptedSource final : public CatalogSource {
 public:
  // One answer must be queued before each fetch, because taking the front of an empty deque is
  // undefined behaviour.
  std::deque<std::expected<FetchOutcome, voice_core::VoiceError>> answers;
  // Records the tag passed to each fetch, including absent ones, so tests can check which request
  // was conditional.
  std::vector<std::optional<std::string>> etags_sent;

  std::expected<FetchOutcome, voice_core::VoiceError> fetch(const std::optional<std::string>& etag) override {
    etags_sent.push_back(etag);
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

// The store's clock holds a pointer to this object, so a fixture must not be copied or moved once
// started. The folder is declared first and therefore destroyed last, after the store that uses
// it.
struct RefreshFixture {
  testing::TempFolder root{"qv-catalog-"};
  // The clock reads this at each call, so a test moves time forward by assigning to it.
  std::int64_t now = 1000;
  std::unique_ptr<CatalogStore> store;
  std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();

  // Builds the store from whatever cache files are in the folder. Files must therefore be written
  // before the call, and a second call acts as a restart. The source is not carried over and has
  // to be set again.
  void start() {
    store = std::make_unique<CatalogStore>(root.path(), fixture_policy(), "0.1.0",
                                           load_catalog_cache(root.path(), fixture_policy(), "0.1.0"),
                                           [this] { return now; });
  }
};

// Nothing is validated here, so a test can also build a catalogue that the refresh must refuse.
voice_core::Catalog fixture_with_version(std::string version) {
  auto catalog = parse_catalog(kFixtureCatalog).value();
  catalog.catalog_version = std::move(version);
  return catalog;
}

TEST(CatalogCacheTest, StartFromTheCacheFiles) {
  struct Case {
    std::string_view name;
    std::optional<std::string> catalog_json;
    std::optional<std::string> etag;
    CatalogOrigin origin;
    std::optional<std::string> loaded_etag;
    std::string_view warning;
  };
  // A tag counts only together with a usable catalogue: in the first case one exists without
  // "catalog.json" and is ignored. Surrounding white space is trimmed, so a blank file means no
  // tag.
  const Case cases[] = {
      {"no cache", std::nullopt, "\"x\"", CatalogOrigin::Builtin, std::nullopt, ""},
      {"valid cache", std::string(kFixtureCatalog), " \"e1\"\n", CatalogOrigin::Cache, "\"e1\"", ""},
      {"blank etag", std::string(kFixtureCatalog), "  \n", CatalogOrigin::Cache, std::nullopt, ""},
      {"unparsable", "{", std::nullopt, CatalogOrigin::Builtin, std::nullopt, "voice.catalog.cache_unreadable"},
      {"invalid", catalog_to_json([] {
         // Schema 2 is well-formed and parses, so it fails only at validation. That is why its
         // warning differs from the one for the broken JSON above.
         auto c = parse_catalog(kFixtureCatalog).value();
         c.schema = 2;
         return c;
       }()),
       std::nullopt, CatalogOrigin::Builtin, std::nullopt, "voice.catalog.cache_rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder root("qv-catalog-");
    if (c.catalog_json) put_file(root / "catalog.json", *c.catalog_json);
    if (c.etag) put_file(root / "catalog.etag", *c.etag);
    log::ScopedCapture logs;
    const auto record = load_catalog_cache(root.path(), fixture_policy(), "0.1.0");
    EXPECT_EQ(record.origin, c.origin);
    EXPECT_EQ(record.etag, c.loaded_etag);
    // The total is checked as well, so a fallback to the built-in catalogue logs its one warning
    // and a normal start logs nothing.
    EXPECT_EQ(logs.events().size(), c.warning.empty() ? 0U : 1U);
    if (!c.warning.empty()) {
      EXPECT_EQ(logs.count(c.warning), 1U);
    }
  }
}

TEST(CatalogRefreshTest, UpdatedNotModifiedAndNoSource) {
  RefreshFixture f;
  put_file(f.root / "catalog.etag", "\"stale\"");  // never sent while the built-in catalogue is in force
  f.start();
  // Having no source is a successful outcome, not an error, and it leaves the refresh time unset.
  EXPECT_TRUE(std::holds_alternative<NoSource>(refresh_catalog(*f.store).value()));
  EXPECT_FALSE(f.store->record_snapshot().refreshed_at_ms.has_value());

  f.store->set_source(f.source);
  f.source->answers.emplace_back(Fetched{fixture_with_version("v2"), "\"e2\""});
  int updates = 0;
  // The callback runs once for a catalogue that was taken over.
  auto updated = refresh_catalog(*f.store, [&] { ++updates; });
  ASSERT_TRUE(updated.has_value()) << updated.error().display();
  EXPECT_EQ(std::get<Updated>(*updated).version, "v2");
  EXPECT_EQ(updates, 1);
  // The stale tag belongs to no loaded catalogue. Had it been sent, a 304 could have left the
  // built-in catalogue in force as if it were current.
  EXPECT_EQ(f.source->etags_sent.back(), std::nullopt);
  // An update must reach three places: both cache files, the catalogue handed to callers, and the
  // record with its time.
  EXPECT_EQ(slurp(f.root / "catalog.etag"), "\"e2\"");
  EXPECT_EQ(parse_catalog(slurp(f.root / "catalog.json")).value().catalog_version, "v2");
  EXPECT_EQ(catalog_snapshot(*f.store)->catalog_version, "v2");
  EXPECT_EQ(f.store->record_snapshot().refreshed_at_ms, 1000);

  // After a restart the cache is in force and a 304 makes it remote.
  f.start();
  f.store->set_source(f.source);
  EXPECT_EQ(f.store->record_snapshot().origin, CatalogOrigin::Cache);
  // Time moves on, so the 2000 expected below can only come from the 304 and not from an earlier
  // refresh.
  f.now = 2000;
  f.source->answers.emplace_back(NotModified{});
  EXPECT_TRUE(std::holds_alternative<SourceNotModified>(refresh_catalog(*f.store).value()));
  EXPECT_EQ(f.source->etags_sent.back(), "\"e2\"");
  const auto record = f.store->record_snapshot();
  // A 304 confirms the cached copy, so origin and time change while catalogue and tag stay.
  EXPECT_EQ(record.origin, CatalogOrigin::Remote);
  EXPECT_EQ(record.refreshed_at_ms, 2000);
  EXPECT_EQ(slurp(f.root / "catalog.etag"), "\"e2\"");

  // An answer without an ETag removes "catalog.etag".
  f.source->answers.emplace_back(Fetched{fixture_with_version("v3"), std::nullopt});
  // If the old file remained, a restart would pair the tag of v2 with the catalogue of v3 and ask
  // the server about the wrong one.
  ASSERT_TRUE(refresh_catalog(*f.store).has_value());
  EXPECT_FALSE(std::filesystem::exists(f.root / "catalog.etag"));
  EXPECT_FALSE(f.store->record_snapshot().etag.has_value());
}

TEST(CatalogRefreshTest, AFailedRefreshChangesNothingButTheLastError) {
  RefreshFixture f;
  f.start();
  f.store->set_source(f.source);
  f.source->answers.emplace_back(Fetched{fixture_with_version("ok"), "\"e\""});
  ASSERT_TRUE(refresh_catalog(*f.store).has_value());
  const std::string cached = slurp(f.root / "catalog.json");

  // The space makes the version invalid. The scripted source hands over the catalogue directly, so
  // it is the refresh itself that has to validate it.
  auto invalid = fixture_with_version("bad version");
  // The clock differs from the time of the good refresh, so a failure that wrongly set the refresh
  // time would show up as 5000.
  f.now = 5000;
  f.source->answers.emplace_back(Fetched{invalid, "\"e9\""});
  f.source->answers.emplace_back(std::unexpected(voice_core::VoiceError(voice_core::Code::Download, "catálogo: sin sesión")));
  log::ScopedCapture logs;
  // The texts follow the order of the queued answers: first a catalogue that arrives but is
  // refused, then a fetch that fails.
  for (std::string_view text : {"entrada inválida: catálogo inválido: catalog_version: bad_version",
                                "descarga fallida: catálogo: sin sesión"}) {
    auto failed = refresh_catalog(*f.store);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(), text);
    const auto record = f.store->record_snapshot();
    // The last error is replaced by each failure, while catalogue, tag and time remain those of
    // the last success.
    EXPECT_EQ(record.last_error->display(), text);
    EXPECT_EQ(record.refreshed_at_ms, 1000);
    EXPECT_EQ(record.catalog->catalog_version, "ok");
    EXPECT_EQ(slurp(f.root / "catalog.json"), cached);
    EXPECT_EQ(slurp(f.root / "catalog.etag"), "\"e\"");
  }
  EXPECT_EQ(logs.count("voice.catalog.refresh_failed"), 2U);
}

TEST(LanguagePacksTest, ResolvePackAndLanguageFiles) {
  RefreshFixture f;
  // The fixture gets into the store through the cache file, so it must be written before start().
  put_file(f.root / "catalog.json", std::string(kFixtureCatalog));
  f.start();
  const auto pack = resolve_pack(*f.store, Lang::Es, Quality::Fast).value();
  EXPECT_EQ(pack.model.id, "es.fast.model");
  EXPECT_EQ(pack.voices.id, "es.fast.voices");
  // Both a missing quality of a known language and a missing language give the same kind of error,
  // naming the pair asked for.
  EXPECT_EQ(resolve_pack(*f.store, Lang::Es, Quality::High).error().display(),
            "entrada inválida: el catálogo no ofrece es en calidad high");
  EXPECT_EQ(resolve_pack(*f.store, Lang::Fr, Quality::Fast).error().display(),
            "entrada inválida: el catálogo no ofrece fr en calidad fast");
  const auto files = language_files(*f.store, Lang::Es);
  // Only the first two entries and their order, model before voices, are fixed; further files may
  // follow.
  ASSERT_GE(files.size(), 2U);
  EXPECT_EQ(files[0].id, "es.fast.model");
  EXPECT_EQ(files[1].id, "es.fast.voices");
}

TEST(LanguagePacksTest, LanguageStatusStates) {
  RefreshFixture f;
  put_file(f.root / "catalog.json", std::string(kFixtureCatalog));
  f.start();
  const auto models = f.root / "models";
  std::filesystem::create_directories(models);
  LanguageDownloads downloads;
  // Computes the status anew on each call, so it reflects the files and downloads as they are at
  // that moment.
  const auto state_of = [&] { return language_status(*f.store, models, downloads, Lang::Es, Quality::Fast); };

  auto status = state_of();
  EXPECT_EQ(status.state, QualityState::NotDownloaded);
  // The pack is a model of 1000 bytes and a voices file of 2000, so with nothing on disk all 3000
  // remain.
  EXPECT_EQ(status.download_bytes, 3000U);
  EXPECT_EQ(status.remaining_bytes, 3000U);
  ASSERT_EQ(status.files.size(), 2U);
  EXPECT_EQ(status.name, "Español");

  // A registered download decides the state even though the folder is still empty.
  downloads.add(Lang::Es, std::make_shared<std::atomic<bool>>(false));
  EXPECT_EQ(state_of().state, QualityState::Downloading);
  downloads.remove(Lang::Es);

  // Bytes of an unfinished file count as progress: 3000 - 400 leaves 2600.
  put_file(models / "es-fast.gguf.part", std::string(400, 'm'));
  status = state_of();
  EXPECT_EQ(status.state, QualityState::Partial);
  EXPECT_EQ(status.remaining_bytes, 2600U);
  // The written form is compared in full. The partial file has a "bytes" key, and the missing one
  // leaves it out.
  EXPECT_EQ(json::to_text(language_status_json(status)),
            R"({"lang":"es","name":"Español","enabled":true,"quality":"fast","state":"partial","download_bytes":3000,)"
            R"("remaining_bytes":2600,"bytes_on_disk":400,"qualities":[{"quality":"fast","download_bytes":3000,)"
            R"("remaining_bytes":2600,"state":"partial"}],"files":[{"id":"es.fast.model","file":"es-fast.gguf",)"
            R"("size":1000,"state":"partial","bytes":400,"license":"apache-2.0","attribution":"Ejemplo"},)"
            R"({"id":"es.fast.voices","file":"es-fast-voices.bin","size":2000,"state":"missing",)"
            R"("license":"apache-2.0","attribution":"Ejemplo"}]})");
  // Removed so that the next step counts only the finished file.
  std::filesystem::remove(models / "es-fast.gguf.part");

  put_file(models / "es-fast.gguf", std::string(1000, 'm'));  // present, unverified
  // The model has its full 1000 bytes but no stamp. Its size is already subtracted, leaving 2000,
  // yet the pack is still partial.
  status = state_of();
  EXPECT_EQ(status.state, QualityState::Partial);
  EXPECT_EQ(status.remaining_bytes, 2000U);
  EXPECT_EQ(status.bytes_on_disk, 1000U);

  // The digest is an arbitrary one that does not belong to the contents, so the Ready state here
  // rests on the stamp and not on hashing the file again.
  ASSERT_TRUE(voice_engine::write_stamp(models / "es-fast.gguf", std::string(64, 'a')));  // model ready
  status = state_of();
  EXPECT_EQ(status.files[0].state, voice_engine::ModelFileState::Ready);
  // One ready file is not enough; the pack stays partial until the voices file is ready too.
  EXPECT_EQ(status.state, QualityState::Partial);
  // A running download also takes precedence over a partly present pack.
  downloads.add(Lang::Es, std::make_shared<std::atomic<bool>>(false));
  EXPECT_EQ(state_of().state, QualityState::Downloading);
  downloads.remove(Lang::Es);
  put_file(models / "es-fast-voices.bin", std::string(2000, 'v'));
  ASSERT_TRUE(voice_engine::write_stamp(models / "es-fast-voices.bin", std::string(64, 'b')));
  status = state_of();
  EXPECT_EQ(status.state, QualityState::Ready);
  EXPECT_EQ(status.remaining_bytes, 0U);
  EXPECT_EQ(status.bytes_on_disk, 3000U);
  // The list has just the quality that the catalogue offers for the language, so High gets no
  // entry.
  ASSERT_EQ(status.qualities.size(), 1U);
  EXPECT_EQ(status.qualities[0].state, QualityState::Ready);

  // A quality that is not offered is unavailable, even with the files of the other quality ready
  // on disk.
  EXPECT_EQ(language_status(*f.store, models, downloads, Lang::Es, Quality::High).state, QualityState::Unavailable);
  // French is not in the catalogue, yet the call gives a full answer with a name instead of
  // failing.
  const auto french = language_status(*f.store, models, downloads, Lang::Fr, Quality::Fast);
  EXPECT_EQ(french.name, "Français");
  EXPECT_FALSE(french.enabled);
  EXPECT_TRUE(french.qualities.empty());
  EXPECT_TRUE(french.files.empty());
  EXPECT_EQ(french.state, QualityState::Unavailable);
}

}  // namespace
}  // namespace catalog_refresh_test
}  // namespace qv::voice_runtime
