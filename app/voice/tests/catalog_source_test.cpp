// tests/catalog_source_test.cpp - the catalogue from the fake cloud: conditional fetches, the
// token renewal, the cache files, the "voice://catalog" event and the task over the session.
#include "voice/catalog_source.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "voice_harness.hpp"
#include "qv/voice_core/deployment.hpp"
#include "tests/fixture.hpp"
#include "voice/catalog_state.hpp"

namespace qv::app::voice {
namespace catalog_source_test {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// A missing file gives an empty string, because nothing can be read from the unopened stream.
// Comparing two reads therefore doesn't tell a missing file from an empty one, which is why tests
// about removal ask the file system instead.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixture catalogue under another version.
std::string catalog_version(const std::string& version) {
  json::Value catalog = json::Value::parse(voice_runtime::fakes::runtime_catalog());
  catalog["catalog_version"] = version;
  return catalog.dump();
}

// Joins the signed-in side (cloud, tokens, clock) with the voice side (service, data folder, UI
// events). Calls to start() and service() name the base they mean, since the two services are
// different objects. A test without install() runs signed out, and one without
// VoiceHarness::start() runs without a voice runtime.
class CatalogSource : public auth::testing::AuthFixture, public testing::VoiceHarness {
 protected:
  // The source goes into the options here so that it is in place before a test body first asks for
  // the voice service. It takes its tokens from the auth fixture's service.
  CatalogSource() { options_.catalog_source = std::make_shared<ApiCatalogSource>(AuthFixture::service(), runtime); }

  // Filters by path because the cloud also records other calls, such as the token renewal. The
  // list covers the whole test so far, so counts taken after a second refresh include the first
  // one's requests.
  [[nodiscard]] std::vector<qv::testing::RecordedRequest> catalog_requests() const {
    std::vector<qv::testing::RecordedRequest> out;
    for (const auto& request : cloud.requests()) {
      if (request.path() == kCatalogPath) out.push_back(request);
    }
    return out;
  }
  // Gives null when no catalogue event was emitted, so a check on a field then fails on its value
  // and not on an empty list.
  [[nodiscard]] json::Value last_catalog_event() const {
    const auto events = ui_->payloads(kCatalogEvent);
    return events.empty() ? json::Value() : events.back();
  }
};

TEST_F(CatalogSource, FromTheBuiltInCatalogueA200WritesBothFiles) {
  // With the stored catalogue gone, start() falls back to the built-in one, which has no ETag to
  // send.
  std::filesystem::remove(data_dir() / "catalog.json");
  install();
  cloud.on("GET", std::string(kCatalogPath)).reply(200, catalog_version("2026.12.01")).header("ETag", "\"v1\"");
  VoiceHarness::start();
  auto outcome = VoiceHarness::service().refresh_catalog();
  ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
  EXPECT_EQ(json::to_text(refresh_outcome_value(*outcome)), R"({"result":"updated","catalog_version":"2026.12.01"})");
  const auto requests = catalog_requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].header("If-None-Match"), std::nullopt) << "no ETag while the built-in catalogue is in force";
  EXPECT_NE(read_file(data_dir() / "catalog.json").find("2026.12.01"), std::string::npos);
  // The quotes belong to the ETag and are stored with it, so that the header can be sent back
  // exactly as it came.
  EXPECT_EQ(read_file(data_dir() / "catalog.etag"), "\"v1\"");
  const json::Value event = last_catalog_event();
  EXPECT_EQ(event["origin"], "remote");
  EXPECT_EQ(event["etag"], "\"v1\"");
  EXPECT_EQ(event["catalog_version"], "2026.12.01");
  EXPECT_TRUE(event["last_error"].is_null());
  EXPECT_TRUE(event["refreshed_at_ms"].is_number());
}

TEST_F(CatalogSource, A304TurnsTheCacheIntoRemoteAndWritesNothing) {
  // Together with the fixture's catalog.json this makes a cached catalogue with a known ETag,
  // which is what allows a conditional request.
  std::ofstream(data_dir() / "catalog.etag") << "\"v7\"";
  install();
  cloud.on("GET", std::string(kCatalogPath)).reply(304);
  VoiceHarness::start();
  // Read after start(), so that the comparison covers the refresh alone and not anything starting
  // up may do to the file.
  const std::string before = read_file(data_dir() / "catalog.json");
  auto outcome = VoiceHarness::service().refresh_catalog();
  ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
  EXPECT_EQ(json::to_text(refresh_outcome_value(*outcome)), R"({"result":"not_modified"})");
  EXPECT_EQ(catalog_requests().at(0).header("If-None-Match"), "\"v7\"");
  EXPECT_EQ(read_file(data_dir() / "catalog.json"), before);
  const json::Value event = last_catalog_event();
  EXPECT_EQ(event["origin"], "remote");
  EXPECT_TRUE(event["refreshed_at_ms"].is_number());
  EXPECT_TRUE(event["last_error"].is_null());
}

TEST_F(CatalogSource, A200WithoutETagRemovesTheOldOne) {
  // This tag belongs to the old catalogue. If it stayed beside the new one, a later 304 for it
  // would confirm content that is no longer on disk.
  std::ofstream(data_dir() / "catalog.etag") << "\"v7\"";
  install();
  cloud.on("GET", std::string(kCatalogPath)).reply(200, catalog_version("2026.12.02"));
  VoiceHarness::start();
  ASSERT_TRUE(VoiceHarness::service().refresh_catalog().has_value());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "catalog.etag"));
  EXPECT_TRUE(last_catalog_event()["etag"].is_null());
}

TEST_F(CatalogSource, AnExpiredTokenIsRenewedOnceAndTheRequestRepeatedOnce) {
  install();
  const std::string expired = auth::testing::error_body("AUTH_TOKEN_EXPIRED");
  cloud.on("POST", "/v1/auth/refresh").reply(200, auth::testing::SessionBody{.access_token = "fresh"}.json());
  // The first GET is answered with 401 and later ones with 200. One refresh thus makes the calls
  // GET, POST to renew, GET: two catalogue requests and one renewal.
  cloud.on("GET", std::string(kCatalogPath)).reply(401, expired).times(1).reply(200, catalog_version("2026.12.03"));
  VoiceHarness::start();
  clock.advance(5'000);  // past the window in which a fresh token is resent as it is
  ASSERT_TRUE(VoiceHarness::service().refresh_catalog().has_value());
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1U);
  EXPECT_EQ(catalog_requests().size(), 2U);

  // From here each GET is refused, so the repeated request fails as well. The count goes from 2 to
  // 4: the first try and one repeat. Without that limit a token the cloud keeps refusing would
  // cause an endless loop.
  cloud.on("GET", std::string(kCatalogPath)).reply(401, expired);
  auto twice = VoiceHarness::service().refresh_catalog();
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().code(), Code::Download);
  EXPECT_TRUE(twice.error().detail().starts_with("catálogo: ")) << twice.error().detail();
  EXPECT_EQ(catalog_requests().size(), 4U) << "a second 401 is a failure, not a third request";
}

// There is no install() here, so the refresh stops at the missing session before any request goes
// out. The failure is still a download error for the voice side, with the session's own code kept
// as its cause, and it is also published as the event's last_error.
TEST_F(CatalogSource, SignedOutTheRefreshFailsWithoutSession) {
  VoiceHarness::start();
  auto outcome = VoiceHarness::service().refresh_catalog();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), VoiceError(Code::Download, "catálogo: sin sesión")
                                 .with_cause({"AUTH_TOKEN_INVALID", "errors:AUTH_TOKEN_INVALID"}));
  EXPECT_TRUE(catalog_requests().empty());
  EXPECT_EQ(last_catalog_event()["last_error"],
            (json::Value{{"cause", {{"code", "AUTH_TOKEN_INVALID"}, {"i18n_key", "errors:AUTH_TOKEN_INVALID"}}},
                         {"detail", "catálogo: sin sesión"},
                         {"kind", "download"}}));
  EXPECT_EQ(last_catalog_event()["origin"], "cache") << "the previous catalogue stays";
}

// The log keeps the cloud's answer in the detail; the UI gets a code it has a text for.
TEST_F(CatalogSource, AFailedFetchCarriesTheCodeTheUiShows) {
  install();
  struct Case {
    unsigned status;
    std::string code;   // the cloud's
    std::string shown;  // the cause's
  };
  // In the last row the two codes differ: VOICE_CATALOG_RETIRED is shown as COMMON_INTERNAL, while
  // the error's detail must still contain the cloud's code.
  const std::vector<Case> cases = {{404, "COMMON_NOT_FOUND", "COMMON_NOT_FOUND"},
                                   {403, "COMMON_FEATURE_DISABLED", "COMMON_FEATURE_DISABLED"},
                                   {410, "VOICE_CATALOG_RETIRED", "COMMON_INTERNAL"}};
  VoiceHarness::start();
  for (const Case& c : cases) {
    // Each round sets another answer for the same path. The check that the detail contains this
    // round's code would catch an answer left over from the round before.
    cloud.on("GET", std::string(kCatalogPath)).reply(c.status, auth::testing::error_body(c.code));
    auto outcome = VoiceHarness::service().refresh_catalog();
    ASSERT_FALSE(outcome.has_value()) << c.code;
    EXPECT_EQ(outcome.error().code(), Code::Download);
    EXPECT_NE(outcome.error().detail().find(c.code), std::string::npos) << outcome.error().detail();
    EXPECT_EQ(last_catalog_event()["last_error"]["cause"],
              (json::Value{{"code", c.shown}, {"i18n_key", "errors:" + c.shown}}));
  }
}

TEST_F(CatalogSource, ARejectedCatalogueChangesNoFile) {
  install();
  json::Value bad = json::Value::parse(voice_runtime::fakes::runtime_catalog());
  bad["catalog_version"] = "2026.12.04";
  // The body is still well-formed JSON, but this name climbs out of the model folder, so it is the
  // catalogue check that must refuse it. The second case below fails earlier, in the parser, and
  // the two prefixes tell these stages apart.
  bad["models"][0]["file"] = "../es-fast.gguf";
  struct Case {
    std::string body;
    std::string prefix;
  };
  const std::vector<Case> cases = {{bad.dump(), "catálogo inválido: "}, {"{no es json", "catálogo: "}};
  VoiceHarness::start();
  const std::string before = read_file(data_dir() / "catalog.json");
  for (const Case& c : cases) {
    // The refused answer carries an ETag on purpose. Had it been stored, the next request would be
    // conditional on a catalogue that was not kept, and a 304 would leave the old one in force as
    // if it were current.
    cloud.on("GET", std::string(kCatalogPath)).reply(200, c.body).header("ETag", "\"bad\"");
    auto outcome = VoiceHarness::service().refresh_catalog();
    ASSERT_FALSE(outcome.has_value()) << c.prefix;
    EXPECT_EQ(outcome.error().code(), Code::InvalidInput);
    EXPECT_TRUE(outcome.error().detail().starts_with(c.prefix)) << outcome.error().detail();
    EXPECT_EQ(read_file(data_dir() / "catalog.json"), before);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "catalog.etag"));
    // The event still names the fixture's version, so a failed refresh reports its error without
    // replacing the catalogue in force.
    EXPECT_EQ(last_catalog_event()["catalog_version"], "2026.11.02+rc-1");
    EXPECT_EQ(last_catalog_event()["last_error"]["kind"], "invalid_input");
  }
}

TEST_F(CatalogSource, WithoutARuntimeNothingIsFetchedOrEmitted) {
  // Signing in rules out the missing session as the cause, which leaves the missing runtime as the
  // reason for EngineInit.
  install();
  EXPECT_EQ(VoiceHarness::service().refresh_catalog().error().code(), Code::EngineInit);
  EXPECT_TRUE(catalog_requests().empty());
  EXPECT_EQ(ui_->count(kCatalogEvent), 0U);
}

TEST_F(CatalogSource, TheTaskRefreshesWhenTheUserSignsIn) {
  cloud.on("GET", std::string(kCatalogPath)).reply(304);
  VoiceHarness::start();
  // The task's callback holds its own reference, so the service stays alive for as long as the
  // task can still call it.
  std::shared_ptr<VoiceService> voice = shared_service();
  // Spawned before install(), so that signing in reaches the task as a change of the session it
  // watches. The callback can drop the outcome because a refresh also reports its result through
  // the catalogue event.
  runtime.spawn(catalog_source_task(tokens->watch_session(), [voice] { (void)voice->refresh_catalog(); }, runtime),
                "voice.catalog_source");
  EXPECT_TRUE(catalog_requests().empty()) << "signed out: the task does nothing";
  install();
  // The task runs on its own, so the test polls. The event comes after the answer to the request,
  // hence a second wait and not an immediate check.
  EXPECT_TRUE(auth::testing::eventually([&] { return catalog_requests().size() == 1; }));
  EXPECT_TRUE(auth::testing::eventually([&] { return ui_->count(kCatalogEvent) == 1; }));
}

}  // namespace
}  // namespace catalog_source_test
}  // namespace qv::app::voice
