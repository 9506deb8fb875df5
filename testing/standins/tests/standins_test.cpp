// Tests of the stand-ins: the cloud's seeded account and routes over real HTTP, the overlay CDN's
// files, and the live's flow read back through the agent's own webcast decoder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "cloud_standin.hpp"
#include "event_mix.hpp"
#include "http_client.hpp"
#include "local_api/web_files.hpp"
#include "kit_cdn_standin.hpp"
#include "overlay_cdn_standin.hpp"
#include "qv/kits_core/kit_file.hpp"
#include "qv/kits_core/signature.hpp"
#include "qv/testing/kit_package.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/tiktok_decoder/frame.hpp"
#include "qv/tiktok_decoder/normalizer.hpp"
#include "qv/text/encoding.hpp"
#include "qv/updates_core/verify.hpp"

namespace qv::testing::standins {
namespace standins_test {
namespace {

using nlohmann::json;

struct Answer {
  unsigned status = 0;
  json body;
};

// One request through the shared client, its body read as JSON.
Answer call(const std::string& base_url, const std::string& method, const std::string& target, const json& body = nullptr,
            const std::string& token = {}) {
  // A null body is sent as no body at all, not as the text "null". In the other direction an empty
  // reply becomes a null json, so a 204 can be checked by status without the parser failing on
  // empty text.
  const Exchange exchange =
      send(base_url, {.method = method, .target = target, .body = body.is_null() ? std::string() : body.dump(), .token = token});
  return {exchange.status, exchange.body.empty() ? json() : exchange.json()};
}

TEST(CloudStandin, TheSeededAccountSignsInAndItsRoutesAnswerOnlyItsSession) {
  // The address is seeded in mixed case, signed in with as "DEMO@..." and read back in lower case,
  // so the checks below hold only if the cloud ignores case and reports the lowered form.
  CloudStandin cloud({"Demo@Quorvane.test", "demo-password", "u-demo-1"});
  const std::string url = cloud.base_url();
  EXPECT_EQ(call(url, "GET", "/healthz").status, 200u);

  const Answer wrong = call(url, "POST", "/v1/auth/login", {{"email", "demo@quorvane.test"}, {"password", "nope"}});
  EXPECT_EQ(wrong.status, 401u);
  EXPECT_EQ(wrong.body["error"]["code"], "AUTH_INVALID_CREDENTIALS");
  const Answer login = call(url, "POST", "/v1/auth/login",
                            {{"email", "DEMO@quorvane.test"}, {"password", "demo-password"}, {"client", "agent"}});
  ASSERT_EQ(login.status, 200u) << login.body.dump();
  EXPECT_EQ(login.body["user"]["user_id"], "u-demo-1");
  const std::string token = login.body["access_token"];

  // A missing token and an unknown one get the same 401; the token from the login above is what
  // makes the route answer.
  EXPECT_EQ(call(url, "GET", "/v1/auth/me").status, 401u);
  EXPECT_EQ(call(url, "GET", "/v1/auth/me", nullptr, "forged").status, 401u);
  EXPECT_EQ(call(url, "GET", "/v1/auth/me", nullptr, token).body["email"], "demo@quorvane.test");
  EXPECT_EQ(call(url, "GET", "/v1/flags/me", nullptr, token).body["flags"]["observer_mode"], true);

  const Answer linked = call(url, "POST", "/v1/account/links/tiktok/manual",
                             {{"tiktok_user_id", nullptr}, {"unique_id", "rosa.live"}, {"nickname", nullptr}}, token);
  EXPECT_EQ(linked.body["ownership"], "unverified");
  EXPECT_EQ(call(url, "GET", "/v1/account/links", nullptr, token).body["tiktok"]["unique_id"], "rosa.live");
  EXPECT_EQ(call(url, "GET", "/v1/account/links/roblox/lookup?roblox_user_id=9", nullptr, token).status, 422u);
  EXPECT_EQ(call(url, "GET", "/v1/account/links/roblox/lookup?roblox_user_id=261", nullptr, token).body["name"],
            "shedletsky");

  EXPECT_EQ(call(url, "PUT", "/v1/account/preferences", {{"language", "en"}, {"theme", "light"}}, token).status,
            200u);
  const Answer preferences = call(url, "GET", "/v1/account/preferences", nullptr, token);
  // The whole object is compared, so an extra field would fail too; is_default is false because
  // the PUT above stored a choice.
  EXPECT_EQ(preferences.body, (json{{"language", "en"}, {"theme", "light"}, {"is_default", false}}));

  // The first use of the login's refresh token succeeds and the second, with the same token, is
  // refused. The access token from the login outlives the refresh, since the logout below is still
  // accepted with it.
  const Answer refreshed = call(url, "POST", "/v1/auth/refresh", {{"refresh_token", login.body["refresh_token"]}});
  ASSERT_EQ(refreshed.status, 200u);
  EXPECT_EQ(call(url, "POST", "/v1/auth/refresh", {{"refresh_token", login.body["refresh_token"]}}).status, 401u)
      << "a refresh token is used once";
  // Logout has to come last: it ends the session that the requests above depend on, and the same
  // token then gets 401.
  EXPECT_EQ(call(url, "POST", "/v1/auth/logout", {{"scope", "session"}}, token).status, 204u);
  EXPECT_EQ(call(url, "GET", "/v1/auth/me", nullptr, token).status, 401u);
}

// The CDN publishes the very files the agent's local API serves its overlay page from, and a hosted
// page that loads them against the agent on 127.0.0.1.
TEST(OverlayCdnStandin, ServesTheAgentsOwnOverlayFilesAndAHostedPage) {
  const OverlayCdnStandin cdn;
  const auto files = qv::app::local_api::overlay_web_files();
  // The expected bytes come from the agent's own file table, so the test needs no edit when an
  // overlay file changes, only when one of these four names goes away.
  for (const std::string path : {"overlay.js", "core/conn.js", "manifest.json", "base.css"}) {
    SCOPED_TRACE(path);
    const Exchange served = send(cdn.base_url(), {.target = "/pkg/1.2.2/" + path});
    ASSERT_EQ(served.status, 200u);
    EXPECT_EQ(served.body, files->at(path));
  }
  EXPECT_EQ(send(cdn.base_url(), {.target = "/pkg/1.2.2/overlay.js"}).header("content-type"),
            "text/javascript; charset=utf-8");
  // An unknown file, the bare folder and a version that is not published must all be 404, so
  // neither a listing nor a fallback to another version passes.
  for (const char* missing : {"/pkg/1.2.2/nope.js", "/pkg/1.2.2/", "/pkg/1.3.0/overlay.js"}) {
    EXPECT_EQ(send(cdn.base_url(), {.target = missing}).status, 404u) << missing;
  }
  EXPECT_EQ(send(cdn.base_url(), {.target = "/pkg/index.json"}).json()["api"]["2"]["stable"], "1.2.2");

  const Exchange hosted = send(cdn.base_url(), {.target = "/overlay/3?port=18001"});
  ASSERT_EQ(hosted.status, 200u);
  EXPECT_EQ(hosted.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(hosted.body.find(R"(<script type="module" src="/pkg/1.2.2/overlay.js">)"), std::string::npos) << hosted.body;
  EXPECT_NE(hosted.body.find("remote:true"), std::string::npos) << hosted.body;
}

// The events the agent's decoder reads from `ticks` batches of the mix, by kind.
std::map<tiktok_decoder::EventKind, std::vector<tiktok_decoder::LiveEvent>> decoded_events(int ticks) {
  // The mix and the normalizer are made once, outside the loop, so anything they carry from one
  // batch to the next is kept; a streak spans several batches.
  EventMix mix(7350000000000000001, 42);
  tiktok_decoder::MessageNormalizer normalizer("http://127.0.0.1:1");
  const text::Uuid live_id = text::UuidGenerator().v7();
  std::map<tiktok_decoder::EventKind, std::vector<tiktok_decoder::LiveEvent>> seen;
  std::vector<std::uint8_t> inflated;
  for (int tick = 0; tick < ticks; ++tick) {
    const std::string frame = webcast::msg_frame(mix.next_batch());
    // The view does not own its bytes, so frame has to stay alive while it is decoded. The same
    // inflated buffer is handed to every call.
    const auto messages = tiktok_decoder::decode_frame(
        tiktok_decoder::ByteView(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()), inflated);
    // ADD_FAILURE records the failure and goes on, where an ASSERT macro would not compile in a
    // function that returns a value. The next line then skips the frame before messages is
    // dereferenced.
    if (!messages) ADD_FAILURE() << "a frame the decoder refuses";
    if (!messages) continue;
    for (const auto& message : *messages) {
      // Both times advance 400 ms per tick from different starting points: tick 2 gives
      // 1'700'000'000'800 and 100'800.
      const tiktok_decoder::FrameTime time{1'700'000'000'000 + tick * 400, tick * 400 + 100'000};
      auto outcome = normalizer.normalize(message, live_id, time);
      // get_if returns null when the outcome holds something other than an event, and such
      // outcomes are left out of the result.
      if (auto* event = std::get_if<tiktok_decoder::LiveEvent>(&outcome)) seen[event->type].push_back(*event);
    }
  }
  return seen;
}

// The package the CDN serves is the one its release describes, and the agent's own signature
// check accepts it with the stand-in's key.
TEST(KitCdnStandin, ServesTheDemoGamesWebKitAsItsReleaseDescribesItSignedWithItsKey) {
  const KitCdnStandin cdn;
  const nlohmann::json& release = cdn.release();
  const std::string prefix = cdn.base_url() + "/kits/";
  // This has to stop the test on failure, because the next line cuts off the base URL by length
  // alone. What remains keeps its leading slash and serves as the request target.
  ASSERT_TRUE(release["url"].get<std::string>().starts_with(prefix)) << release.dump();
  const std::string target = release["url"].get<std::string>().substr(cdn.base_url().size());
  const Exchange whole = send(cdn.base_url(), {.target = target});
  ASSERT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body.size(), release["size_bytes"].get<std::uint64_t>());
  EXPECT_EQ(qv::testing::sha256_hex(whole.body), release["sha256"]);
  const Exchange rest = send(cdn.base_url(), {.target = target, .headers = {{"Range", "bytes=100-"}}});
  EXPECT_EQ(rest.status, 206u);
  EXPECT_EQ(rest.body, whole.body.substr(100));

  qv::testing::TempFolder folder("qv-kit-cdn-test-");
  { std::ofstream(folder.path() / "kit.zip", std::ios::binary) << whole.body; }
  // The stream above is a temporary, closed at the end of its own statement, so the whole package
  // is on disk before it is opened here.
  const auto file = qv::kits_core::KitFile::open(folder.path() / "kit.zip");
  ASSERT_TRUE(file);
  EXPECT_EQ(cdn.public_key().size(), 56u);
  // The check is given the game id, version, target and digest along with the file, so the
  // release's fields have to match what was signed, not just the package bytes.
  const auto verified = qv::kits_core::verify_kit_signature(
      *file, release["signature"].get<std::string>(), cdn.public_key(),
      {kDemoGameId, release["version"], release["target"], release["sha256"]});
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(verified) << qv::kits_core::signature_failure_name(verified.error());
}

// The release endpoint offers the newer agent to older ones only; its package comes by range
// under its ETag and passes the agent's own check with the key of the ready file.
TEST(UpdatesStandin, OffersANewerAgentSignedWithItsKeyAndServesItByRange) {
  const CloudStandin cloud({"a@b.test", "pw", "u-1"});
  // The last path segment is the version of the agent that asks. 0.1.44153 is offered an update,
  // while 0.1.45000 and 1.0.0 below get 204, meaning there is nothing for them.
  const Answer offered = call(cloud.base_url(), "GET", "/v1/agent/releases/linux/x86_64/0.1.44153");
  ASSERT_EQ(offered.status, 200u);
  EXPECT_EQ(offered.body["version"], kUpdateVersion);
  const json& entry = offered.body["platforms"]["linux-x86_64"];
  EXPECT_EQ(call(cloud.base_url(), "GET", "/v1/agent/releases/linux/x86_64/0.1.45000").status, 204u);
  EXPECT_EQ(call(cloud.base_url(), "GET", "/v1/agent/releases/linux/x86_64/1.0.0").status, 204u);

  const std::string target = entry["url"].get<std::string>().substr(cloud.base_url().size());
  const Exchange whole = send(cloud.base_url(), {.target = target});
  ASSERT_EQ(whole.status, 200u);
  const std::string etag = whole.header("etag");
  const Exchange rest = send(cloud.base_url(), {.target = target, .headers = {{"Range", "bytes=1000-"}, {"If-Range", etag}}});
  EXPECT_EQ(rest.status, 206u);
  // The last position is inclusive, hence size - 1: a package of 5000 bytes would give "bytes
  // 1000-4999/5000".
  EXPECT_EQ(rest.header("content-range"),
            "bytes 1000-" + std::to_string(whole.body.size() - 1) + "/" + std::to_string(whole.body.size()));
  EXPECT_EQ(rest.body, whole.body.substr(1000));
  // With an ETag that no longer matches, the range is ignored and the whole package comes back
  // with 200, so a resumed download cannot join pieces of two different packages.
  const Exchange changed = send(cloud.base_url(), {.target = target, .headers = {{"Range", "bytes=1000-"}, {"If-Range", "\"old\""}}});
  EXPECT_EQ(changed.status, 200u);

  // The setting is the Base64 of minisign's key file, whose comment names the key id in 1 to 16
  // hex digits (minisign leaves out leading zeros).
  const std::string key = cloud.updates().public_key_setting();
  const auto key_file = qv::text::base64_decode(key);
  ASSERT_TRUE(key_file);
  EXPECT_TRUE(std::string(key_file->begin(), key_file->end()).starts_with("untrusted comment: minisign public key "));
  const auto bytes = qv::text::as_bytes(whole.body);
  const auto verified = qv::updates_core::verify_update(bytes, entry["signature"].get<std::string>(), key, kUpdateVersion);
  EXPECT_TRUE(verified) << qv::updates_core::verify_error_text(verified.error());

  // The flag is changed over HTTP and read through the object, which shows that the route and
  // auto_update() share one state.
  EXPECT_FALSE(cloud.updates().auto_update());
  EXPECT_EQ(call(cloud.base_url(), "PUT", "/standins/flags/agent_auto_update", {{"enabled", true}}).status, 200u);
  EXPECT_TRUE(cloud.updates().auto_update());
}

// An offered release takes the generated one's place: offered to older agents, served under its
// own name and verified for its own version; the old package is gone.
TEST(UpdatesStandin, AnOfferedReleaseReplacesTheGeneratedOne) {
  // The generated package's path must be read before offer() is called, since afterwards the
  // release route names only the new package.
  CloudStandin cloud({"a@b.test", "pw", "u-1"});
  const std::string old_target =
      call(cloud.base_url(), "GET", "/v1/agent/releases/linux/x86_64/0.1.44153").body["platforms"]["linux-x86_64"]["url"]
          .get<std::string>()
          .substr(cloud.base_url().size());
  // The content need not be a real archive: it is only compared byte for byte and checked against
  // its signature.
  const std::string package = "PK the next agent's version folder";
  cloud.updates().offer("0.1.44154", package, "quorvane-agent-0.1.44154.zip");

  const Answer offered = call(cloud.base_url(), "GET", "/v1/agent/releases/linux/x86_64/0.1.44153");
  ASSERT_EQ(offered.status, 200u);
  EXPECT_EQ(offered.body["version"], "0.1.44154");
  // An agent already on the offered version gets 204, so the offer is for strictly older versions.
  EXPECT_EQ(call(cloud.base_url(), "GET", "/v1/agent/releases/linux/x86_64/0.1.44154").status, 204u);
  const json& entry = offered.body["platforms"]["linux-x86_64"];
  const std::string target = entry["url"].get<std::string>().substr(cloud.base_url().size());
  EXPECT_EQ(target, "/v1/agent/packages/quorvane-agent-0.1.44154.zip");
  const Exchange whole = send(cloud.base_url(), {.target = target});
  ASSERT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body, package);
  const auto verified = qv::updates_core::verify_update(qv::text::as_bytes(whole.body), entry["signature"].get<std::string>(),
                                                        cloud.updates().public_key_setting(), "0.1.44154");
  EXPECT_TRUE(verified) << qv::updates_core::verify_error_text(verified.error());
  EXPECT_EQ(send(cloud.base_url(), {.target = old_target}).status, 404u);

  ASSERT_EQ(call(cloud.base_url(), "POST", "/standins/releases/announce").status, 200u);
  EXPECT_EQ(call(cloud.base_url(), "GET", "/v1/agent/releases/latest.json").body["version"], "0.1.44154");
}

TEST(EventMix, AFewMinutesOfTheLiveHoldEveryKindAndStreaksThatClose) {
  // At 400 ms a tick, 450 ticks make 180 seconds.
  const auto seen = decoded_events(450);  // three minutes at the stand-in's pace
  using Kind = tiktok_decoder::EventKind;
  // EXPECT lets the loop report every missing kind. If Comment or Gift is missing, seen.at below
  // throws, which also fails the test.
  for (const Kind kind : {Kind::Gift, Kind::Comment, Kind::Like, Kind::Follow, Kind::Share, Kind::Join, Kind::Viewers}) {
    EXPECT_TRUE(seen.contains(kind)) << tiktok_decoder::as_str(kind);
  }
  EXPECT_GT(seen.at(Kind::Comment).size(), 200u);
  // Sets count distinct ids and names, so a streak that is reported as ended more than once still
  // adds one to closed.
  std::set<std::string> closed;
  std::set<std::string> gift_names;
  for (const auto& event : seen.at(Kind::Gift)) {
    gift_names.insert(event.gift->name);
    // A gift may carry no streak, so its presence is tested before ended is read.
    if (event.gift->streak && event.gift->streak->ended) {
      closed.insert(event.gift->streak->streak_id);
      EXPECT_GE(event.gift->streak->total, 3u);
    }
  }
  EXPECT_GT(closed.size(), 10u);
  EXPECT_TRUE(gift_names.contains("Rose"));
  EXPECT_TRUE(gift_names.contains("Galaxy"));
}

}  // namespace
}  // namespace standins_test
}  // namespace qv::testing::standins
