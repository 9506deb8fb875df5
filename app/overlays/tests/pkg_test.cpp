// Tests of the package loading and refresh against a fake overlay CDN on 127.0.0.1, and of the
// "overlays:changed" fold on virtual time.
#include "overlays/pkg.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlays/builtin_package.hpp"
#include "overlays/pkg_http.hpp"
#include "overlays/tests/service_fixture.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"

namespace qv::app::overlays {
namespace pkg_test {
namespace {

using testing::ServiceFixture;

// `disabled` is pasted in as raw JSON, so it must be the text of an array, while the versions are
// put between quotes. `level` becomes the key under "api": index_json("1.2.2", "1.3.0") puts {"2":
// {"stable": "1.2.2", "beta": "1.3.0"}} there, and passing "3" leaves no entry for level 2.
std::string index_json(const std::string& stable, const std::string& beta, const std::string& disabled = "[]",
                       const std::string& level = "2") {
  return R"({"schema": "quorvane-overlays-index/v1", "api": {")" + level + R"(": {"stable": ")" + stable +
         R"(", "beta": ")" + beta + R"("}}, "disabled_kinds": )" + disabled + "}";
}

// The built-in manifest document under another version.
std::string manifest_json(const std::string& version) {
  // Kinds and styles stay those of the built-in document, so when a test sees such a manifest
  // refused, the version is the cause.
  json::Value document = *json::read_text<json::Value>(embedded_manifest_text());
  document["version"] = version;
  return document.dump();
}

// The request list grows over the whole test, so a count taken after a second refresh includes the
// requests of the first.
std::size_t requests_to(const qv::testing::FakeCloud& cdn, std::string_view path) {
  const auto seen = cdn.requests();
  return static_cast<std::size_t>(std::ranges::count_if(seen, [&](const auto& r) { return r.path() == path; }));
}

bool has_kind(const PackageState& package, std::string_view id) {
  return find_kind(package.manifest.kinds, id) != nullptr;
}

// The result points into `package`, so the caller must keep that state in a named local while
// using it. Null means no design has the id.
const Style* style_of(const PackageState& package, std::string_view id) {
  const auto found = std::ranges::find(package.manifest.styles, id, &Style::id);
  return found == package.manifest.styles.end() ? nullptr : &*found;
}

// Runs the service with the real HTTP client against the fake CDN. Two runtimes are at work:
// `runtime` serves the client, and the one inside `fx` runs the service's coroutines.
class PackageRefresh : public ::testing::Test {
 protected:
  PackageRefresh() : fx(true, make_package_http(runtime, {}), cdn.base_url()) {}

  // Blocks until the refresh has ended, so the expectations that follow read a settled state.
  void refresh() { fx.run(refresh_package(fx.service)); }

  // `runtime` and `cdn` must stay declared before `fx`: its initializer uses both, and members are
  // destroyed in reverse order, so the client's runtime outlives the service.
  async::Runtime runtime{async::RuntimeOptions{.worker_threads = 1, .blocking_threads = 2}};
  qv::testing::FakeCloud cdn;
  ServiceFixture fx;
};

// The index is well formed but lists versions for level 3 only. The refresh must stop there, with
// no manifest request and no cache entry.
TEST_F(PackageRefresh, AnIndexWithoutTheApiLevelChangesNothing) {
  cdn.on("GET", "/pkg/index.json").reply(200, index_json("1.3.0", "1.3.0", "[]", "3"));
  refresh();
  EXPECT_EQ(fx.service->current_package().source, PackageSource::Embedded);
  EXPECT_EQ(requests_to(cdn, "/pkg/1.3.0/manifest.json"), 0u);
  EXPECT_FALSE(fx.settings->value(std::string(kPackageKey)));
}

// The stable version equals the built-in 1.2.2, so the manifest already in the program is used.
// The source still becomes Remote, because the version and the disabled kinds now come from the
// index.
TEST_F(PackageRefresh, TheBuiltInVersionIsValidatedCachedAndNotDownloaded) {
  cdn.on("GET", "/pkg/index.json").reply(200, index_json("1.2.2", "1.3.0", R"(["top_likes", "viewers"])"));
  refresh();
  const PackageState package = fx.service->current_package();
  EXPECT_EQ(package.source, PackageSource::Remote);
  EXPECT_EQ(package.version, "1.2.2");
  EXPECT_EQ(package.channel, "stable");
  EXPECT_EQ(package.disabled_kinds, (std::vector<std::string>{"top_likes", "viewers"}));
  // A design whose only kind is disabled goes; one with two kinds keeps the other.
  EXPECT_FALSE(has_kind(package, "viewers"));
  EXPECT_EQ(style_of(package, "view-chip"), nullptr);
  ASSERT_NE(style_of(package, "neon"), nullptr);
  EXPECT_EQ(style_of(package, "neon")->kinds, std::vector<std::string>{"top_gifters"});
  // The single request is the index; a manifest download would make it two.
  EXPECT_EQ(cdn.requests().size(), 1u);

  const std::optional<json::Value> cached = fx.settings->value(std::string(kPackageKey));
  ASSERT_TRUE(cached);
  EXPECT_EQ((*cached)["channel"], "stable");
  EXPECT_EQ((*cached)["version"], "1.2.2");
  EXPECT_EQ((*cached)["disabled_kinds"], json::Value::parse(R"(["top_likes", "viewers"])"));
  // The cache holds the whole manifest with the disabled list beside it, and the removal is done
  // again when the cache is loaded, as OnlyTheCurrentChannelsCacheIsLoaded shows for "viewers".
  EXPECT_EQ((*cached)["manifest"], *json::read_text<json::Value>(embedded_manifest_text()));  // before the removal

  // The same index again: the comparison ends it, with no manifest and no write.
  refresh();
  EXPECT_EQ(cdn.requests().size(), 2u);
  // `writes` counts calls to set(), so a rewrite of the same value would show here as 2.
  EXPECT_EQ(fx.settings->writes[std::string(kPackageKey)], 1);
}

// The index promises 1.3.0 but the document says 1.3.1: it is downloaded and then dropped. Once
// the CDN serves a matching document, the next refresh takes it, so a refusal does not block a
// later attempt with the same index.
TEST_F(PackageRefresh, ADownloadedManifestMustCarryTheIndexVersion) {
  cdn.on("GET", "/pkg/index.json").reply(200, index_json("1.3.0", "1.3.0"));
  cdn.on("GET", "/pkg/1.3.0/manifest.json").reply(200, manifest_json("1.3.1"));
  log::ScopedCapture logs;
  refresh();
  EXPECT_EQ(requests_to(cdn, "/pkg/1.3.0/manifest.json"), 1u);
  EXPECT_EQ(fx.service->current_package().source, PackageSource::Embedded);
  // A version mismatch is kept apart from a manifest that fails validation, so this event must not
  // appear.
  EXPECT_EQ(logs.count("overlays.pkg.manifest_invalid"), 0u);

  cdn.on("GET", "/pkg/1.3.0/manifest.json").reply(200, manifest_json("1.3.0"));
  refresh();
  EXPECT_EQ(fx.service->current_package().version, "1.3.0");
  EXPECT_EQ(logs.count("overlays.pkg.updated"), 1u);
}

TEST_F(PackageRefresh, FailuresChangeNothing) {
  struct Case {
    std::string what;
    unsigned status;
    std::string index;
    std::string manifest;  // served as 1.3.0
  };
  // The cases share one fixture and run in order, so a case that wrongly applied a package would
  // make the later ones fail too. "1.3" fails because a version needs three groups of digits.
  const std::vector<Case> cases = {
      {"index 503", 503, "", ""},
      {"index not JSON", 200, "{", ""},
      {"wrong schema", 200, R"({"schema": "other", "api": {}})", ""},
      {"bad version text", 200, index_json("1.3", "1.3"), ""},
      {"manifest not JSON", 200, index_json("1.3.0", "1.3.0"), "{"},
      {"manifest invalid", 200, index_json("1.3.0", "1.3.0"), R"({"schema": "x"})"},
  };
  for (const Case& c : cases) {
    cdn.on("GET", "/pkg/index.json").reply(c.status, c.index);
    // Both replies are set again in each round, since those of the previous case would otherwise
    // still be served. A case without manifest text gets a 404.
    cdn.on("GET", "/pkg/1.3.0/manifest.json").reply(c.manifest.empty() ? 404 : 200, c.manifest);
    refresh();
    EXPECT_EQ(fx.service->current_package().source, PackageSource::Embedded) << c.what;
    EXPECT_FALSE(fx.settings->value(std::string(kPackageKey))) << c.what;
  }
}

TEST_F(PackageRefresh, TheBetaFlagPicksTheChannelAndItsFlipRefreshesOnce) {
  cdn.on("GET", "/pkg/index.json").reply(200, index_json("1.2.2", "1.3.0"));
  cdn.on("GET", "/pkg/1.3.0/manifest.json").reply(200, manifest_json("1.3.0"));
  // The first agent state, before any refresh, spawns one.
  on_server_state_changed(fx.service);
  // The refresh runs in a spawned task, so its result may be read only after this wait.
  fx.wait_spawned();
  EXPECT_EQ(fx.service->current_package().channel, "stable");
  EXPECT_EQ(fx.service->applied_beta(), false);

  // With the flag equal to the applied one nothing is spawned; the wait then has no tasks to join,
  // and the request count must stay the same.
  const std::size_t before = cdn.requests().size();
  on_server_state_changed(fx.service);  // same flag: no refresh
  fx.wait_spawned();
  EXPECT_EQ(cdn.requests().size(), before);

  fx.flags->set(kBetaFlag, true);
  on_server_state_changed(fx.service);
  fx.wait_spawned();
  EXPECT_EQ(fx.service->current_package().channel, "beta");
  EXPECT_EQ(fx.service->current_package().version, "1.3.0");
  EXPECT_EQ(fx.service->applied_beta(), true);

  // Going back to stable also crosses versions downwards, from 1.3.0 to 1.2.2: the channel
  // decides, not the higher number.
  fx.flags->set(kBetaFlag, false);
  on_server_state_changed(fx.service);
  fx.wait_spawned();
  EXPECT_EQ(fx.service->current_package().version, "1.2.2");
  EXPECT_EQ(fx.service->applied_beta(), false);
}

// The 50 ms delay on the index keeps the four refreshes in flight together while the flag changes.
// Whichever order they finish in, the state must end on beta.
TEST_F(PackageRefresh, OverlappingRefreshesEndWithTheNewestFlag) {
  cdn.on("GET", "/pkg/index.json").reply(200, index_json("1.2.2", "1.3.0")).delay_ms(50);
  cdn.on("GET", "/pkg/1.3.0/manifest.json").reply(200, manifest_json("1.3.0"));
  std::vector<async::TaskHandle> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.push_back(fx.runtime.spawn(refresh_package(fx.service)));
    // Flips the flag after the second spawn, so the last two refreshes start with beta on, while
    // the first two may have read the old value.
    if (i == 1) fx.flags->set(kBetaFlag, true);
  }
  for (const async::TaskHandle& task : tasks) task.wait();
  EXPECT_EQ(fx.service->current_package().channel, "beta");
  EXPECT_EQ(fx.service->applied_beta(), true);
}

// The cache was written for beta with "viewers" disabled. With the flag off it is ignored and the
// built-in 1.2.2 keeps "viewers"; with the flag on 1.3.0 is loaded and "viewers" is removed.
TEST(PackageCache, OnlyTheCurrentChannelsCacheIsLoaded) {
  for (const bool beta : {false, true}) {
    ServiceFixture fx;
    fx.flags->set(kBetaFlag, beta);
    // Filled directly and not through set(), which is fine before any task runs and leaves
    // `writes` untouched.
    fx.settings->values[std::string(kPackageKey)] =
        cached_package("beta", {"viewers"}, json::Value::parse(manifest_json("1.3.0")), "1.3.0");
    fx.run(load_catalog(*fx.service));
    const PackageState package = fx.service->current_package();
    EXPECT_EQ(package.source, beta ? PackageSource::Remote : PackageSource::Embedded);
    EXPECT_EQ(package.version, beta ? "1.3.0" : "1.2.2");
    EXPECT_EQ(has_kind(package, "viewers"), !beta);
  }
}

// Separates two failures of the overlay list: stored content that cannot be read still lets the
// cached 1.3.0 load, but a failed settings read leaves the built-in 1.2.2. The list of overlays is
// empty in both.
TEST(PackageCache, AnUnreadableListStillLoadsTheCacheAndAFailedReadDoesNot) {
  for (const bool read_fails : {false, true}) {
    ServiceFixture fx;
    fx.settings->values[std::string(kOverlaysKey)] = json::Value::parse(R"([{"broken": true}])");
    if (read_fails) fx.settings->fail_get.insert(std::string(kOverlaysKey));
    fx.settings->values[std::string(kPackageKey)] =
        cached_package("stable", {}, json::Value::parse(manifest_json("1.3.0")), "1.3.0");
    fx.run(load_catalog(*fx.service));
    EXPECT_EQ(fx.service->current_package().version, read_fails ? "1.2.2" : "1.3.0") << read_fails;
    EXPECT_TRUE(fx.service->overlays().empty());
  }
}

TEST(PackageVersion, TextRule) {
  // The cases pin three groups of digits with single dots between them. Leading zeros pass, 123456
  // passes with six digits and 1234567 fails with seven.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1.2.2", true}, {"01.002.0003", true}, {"123456.0.1", true}, {"1.2", false},    {"1.2.2.0", false},
      {"v1.2.2", false}, {"1.2.x", false},   {"1.2.1234567", false}, {"1..2", false}, {"", false},
      {"1.2.2.", false}, {".1.2", false},    {"1.-2.3", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(valid_version_text(text), valid) << text;
}

// With limits of 300 ms and 1024 bytes, "/slow" delays its answer and "/stall" stops after 8 body
// bytes, so the time limit must cover the body too. "/big" has 2050 bytes; its chunked twin
// announces no length, so the client has to count what arrives. "/fits" has 1000 + 2 = 1002 bytes
// and passes.
TEST(PackageHttpClient, BoundsTimeAndBody) {
  async::Runtime runtime{async::RuntimeOptions{.worker_threads = 1, .blocking_threads = 2}};
  qv::testing::FakeCloud cdn;
  cdn.on("GET", "/slow").reply(200, "{}").delay_ms(1'500);
  cdn.on("GET", "/stall").reply(200, std::string(64, ' ') + "{}").stall_after(8, 1'500);
  cdn.on("GET", "/big").reply(200, std::string(2048, ' ') + "{}");
  cdn.on("GET", "/big-chunked").reply(200, std::string(2048, ' ') + "{}").chunked();
  cdn.on("GET", "/fits").reply(200, std::string(1000, ' ') + "{}");
  const auto http = make_package_http(runtime, {.user_agent = "test", .timeout_ms = 300, .max_body_bytes = 1024});
  const auto get = [&](const std::string& path) { return async::block_on(runtime, http->get(cdn.base_url() + path)); };
  EXPECT_FALSE(get("/slow"));
  EXPECT_FALSE(get("/stall"));
  EXPECT_FALSE(get("/big"));
  EXPECT_FALSE(get("/big-chunked"));
  const auto fits = get("/fits");
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->status, 200);
  EXPECT_EQ(fits->body.size(), 1002u);
  // These defaults are the ones PackageRefresh runs with, as it passes empty options.
  EXPECT_EQ(PackageHttpOptions{}.timeout_ms, 10'000);
  EXPECT_EQ(PackageHttpOptions{}.max_body_bytes, 4u * 1024 * 1024);
}

// An overlay CDN that answers every GET at once with the same index, and counts the GETs.
class CountingCdn final : public PackageHttp {
 public:
  // Never suspends, so one loop.run() can carry a refresh to its end without real network traffic.
  // The index names the built-in 1.2.2, so no manifest is requested and the number of URLs equals
  // the number of refreshes.
  boost::asio::awaitable<std::expected<HttpAnswer, std::string>> get(std::string url) override {
    urls.push_back(std::move(url));
    co_return HttpAnswer{200, index_json("1.2.2", "1.2.2")};
  }
  std::vector<std::string> urls;
};

TEST(OverlaysStartTask, RefreshesAtOnceAndEvery900Seconds) {
  async::testing::Loop loop;
  async::VirtualClock clock;
  auto cdn = std::make_shared<CountingCdn>();
  ServiceFixture fx(false, cdn, "https://cdn.example.com");
  auto task = loop.start(overlays_start_task(fx.service, clock));
  loop.run();
  EXPECT_EQ(cdn->urls, std::vector<std::string>{"https://cdn.example.com/pkg/index.json"});
  EXPECT_EQ(fx.service->current_package().source, PackageSource::Remote);
  // One millisecond short of the interval there must be no second request; the next advance(1)
  // reaches the limit exactly.
  clock.advance(kRefreshIntervalMs - 1);
  loop.run();
  EXPECT_EQ(cdn->urls.size(), 1u);
  clock.advance(1);
  loop.run();
  EXPECT_EQ(cdn->urls.size(), 2u);
  clock.advance(kRefreshIntervalMs);
  loop.run();
  EXPECT_EQ(cdn->urls.size(), 3u);
  // The task repeats until it is aborted, and the loop has to run once more for the abort to take
  // effect before done() is read.
  task.abort();
  loop.run();
  EXPECT_TRUE(task.done());
}

class RecordingEvents final : public platform::UiEventSink {
 public:
  // The event carries no data, only its name. The name is copied, since the view need not outlive
  // the call.
  void emit(std::string_view name, const json::Value& payload) override {
    EXPECT_EQ(payload, json::Value(nullptr));
    names.emplace_back(name);
  }
  std::vector<std::string> names;
};

// The first change opens a 250 ms wait that later changes do not extend: one at 249 ms still goes
// out at 250 ms, where a restarted wait would end at 499 ms.
TEST(OverlaysChangedEvent, ABurstIsFoldedOver250Ms) {
  async::testing::Loop loop;
  async::VirtualClock clock;
  auto link = std::make_shared<testing::FakeLink>();
  auto events = std::make_shared<RecordingEvents>();
  auto task = loop.start(overlays_event_task(link, clock, events));
  for (int i = 0; i < 5; ++i) link->change();
  loop.run();
  clock.advance(249);
  link->change();  // during the wait: folded into the same event
  loop.run();
  EXPECT_TRUE(events->names.empty());
  clock.advance(1);
  loop.run();
  EXPECT_EQ(events->names, std::vector<std::string>{"overlays:changed"});
  // The change made at 249 ms already counts as seen; were it still pending, a second event would
  // appear within this second.
  clock.advance(1'000);
  loop.run();
  EXPECT_EQ(events->names.size(), 1u);  // nothing new: no event

  link->change();
  loop.run();
  clock.advance(250);
  loop.run();
  EXPECT_EQ(events->names.size(), 2u);
  // Dropping the sender makes next_change() return false, which ends the task without an abort.
  link->close();
  loop.run();
  EXPECT_TRUE(task.done());
}

}  // namespace
}  // namespace pkg_test
}  // namespace qv::app::overlays
