// tests/links_commands_test.cpp - the link commands against the fake cloud, with the relink.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account/commands/links_commands.hpp"
#include "account/services/links_validation.hpp"
#include "qv/i18n/translate.hpp"
#include "qv/json/writer.hpp"
#include "tests/fixture.hpp"

namespace qv::app::account {
namespace links_commands_test {
namespace {

using auth::testing::error_body;

constexpr std::string_view kManualPath = "/v1/account/links/tiktok/manual";
constexpr std::string_view kLinkPath = "/v1/account/links/tiktok";
constexpr std::string_view kOldAgentLink =
    R"({"tiktok":{"tiktok_user_id":"111","unique_id":"old.one","nickname":"Old","verified_by":"agent",)"
    R"("linked_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-02T00:00:00Z"},"roblox":null})";
constexpr std::string_view kLinked =
    R"({"result":"linked","ownership":"unverified","tiktok":{"tiktok_user_id":null,"unique_id":"ana.live",)"
    R"("nickname":"Ana","verified_by":"manual","linked_at":"2026-02-01T00:00:00Z","updated_at":"2026-02-01T00:00:00Z"}})";

class RecordingOwnershipCache final : public OwnershipCache {
 public:
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> clear_ownership_cache(
      std::string user_id) override {
    std::lock_guard lock(mutex_);
    cleared_.push_back(std::move(user_id));
    if (fail_) co_return std::unexpected(platform::PlatformError::storage("disco lleno"));
    co_return std::expected<void, platform::PlatformError>{};
  }
  [[nodiscard]] std::vector<std::string> cleared() const {
    std::lock_guard lock(mutex_);
    return cleared_;
  }
  void fail(bool on) {
    std::lock_guard lock(mutex_);
    fail_ = on;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> cleared_;
  bool fail_ = false;
};

class LinksCommandsTest : public auth::testing::AuthFixture {
 protected:
  void SetUp() override { install(); }

  LinksService links() { return LinksService{service(), cache}; }

  std::expected<platform::cloud::LinkTikTokResponse, platform::CommandError> manual(ManualTikTokRequest req) {
    return run(account_tiktok_manual_set(ManualTikTokArgs{std::move(req)}, links()));
  }

  [[nodiscard]] std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& request : cloud.requests()) out.push_back(request.method + " " + request.target);
    return out;
  }

  std::shared_ptr<RecordingOwnershipCache> cache = std::make_shared<RecordingOwnershipCache>();
};

TEST_F(LinksCommandsTest, ManualLinkSendsTheNormalisedValues) {
  cloud.on("POST", std::string(kManualPath)).reply(200, std::string(kLinked));
  auto reply = manual({.tiktok_user_id = "  ", .unique_id = " https://www.tiktok.com/@Ana.Live?lang=es ",
                       .nickname = " Ana ", .replace = false});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(json::to_text(json::write(*reply)), kLinked);
  EXPECT_EQ(cloud.requests().back().body, R"({"tiktok_user_id":null,"unique_id":"ana.live","nickname":"Ana"})");
  EXPECT_EQ(capture.sink().events_with_key("account.links.tiktok_manual_set").at(0).text("result"), "linked");

  // The handle is checked first, and a failed check sends nothing.
  const std::size_t sent = cloud.requests().size();
  auto invalid = manual({.tiktok_user_id = "0", .unique_id = "@@ana", .nickname = std::nullopt, .replace = false});
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().code, "COMMON_VALIDATION_FAILED");
  EXPECT_EQ(invalid.error().i18n_key, kHandleInvalidKey);
  EXPECT_TRUE(invalid.error().fields.empty());
  auto bad_id = manual({.tiktok_user_id = "0", .unique_id = "ana", .nickname = std::nullopt, .replace = false});
  ASSERT_FALSE(bad_id.has_value());
  EXPECT_EQ(bad_id.error().i18n_key, kTikTokIdInvalidKey);
  EXPECT_EQ(cloud.requests().size(), sent);
}

TEST_F(LinksCommandsTest, OnlyAnOwnershipMismatchWithReplaceRelinks) {
  struct Case {
    unsigned status;
    std::string code;
    bool replace;
  };
  for (const Case& c : {Case{403, "LINK_TIKTOK_OWNERSHIP_MISMATCH", false}, Case{409, "LINK_TIKTOK_OWNERSHIP_MISMATCH", true},
                        Case{403, "TIKTOK_UNLINK_SUPPORT_REQUIRED", true}}) {
    cloud.on("POST", std::string(kManualPath)).reply(c.status, error_body(c.code));
    auto reply = manual({.tiktok_user_id = std::nullopt, .unique_id = "ana", .nickname = std::nullopt, .replace = c.replace});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, c.code);
  }
  for (const std::string& call : calls()) EXPECT_EQ(call, "POST /v1/account/links/tiktok/manual");
  EXPECT_TRUE(cache->cleared().empty());
}

TEST_F(LinksCommandsTest, RelinkReplacesTheOldLinkOnceTheNewOneIsMade) {
  cloud.on("POST", std::string(kManualPath)).reply(403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH")).reply(200, std::string(kLinked));
  cloud.on("GET", "/v1/account/links").reply(200, std::string(kOldAgentLink));
  cloud.on("DELETE", std::string(kLinkPath)).reply(200, R"({"deleted":true,"tiktok_user_id":"111"})");

  auto reply = manual({.tiktok_user_id = std::nullopt, .unique_id = "ana.live", .nickname = "Ana", .replace = true});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->tiktok.unique_id, "ana.live");
  EXPECT_EQ(calls(), (std::vector<std::string>{"POST /v1/account/links/tiktok/manual", "GET /v1/account/links",
                                               "DELETE /v1/account/links/tiktok",
                                               "POST /v1/account/links/tiktok/manual"}));
  EXPECT_EQ(cloud.requests().front().body, cloud.requests().back().body);
  EXPECT_EQ(cache->cleared(), (std::vector<std::string>{"u-1"}));
}

TEST_F(LinksCommandsTest, FailedRelinkPutsTheOldLinkBackAndKeepsTheCache) {
  cloud.on("POST", std::string(kManualPath))
      .reply(403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH"))
      .reply(409, error_body("LINK_TIKTOK_TAKEN"));
  cloud.on("GET", "/v1/account/links").reply(200, std::string(kOldAgentLink));
  cloud.on("DELETE", std::string(kLinkPath)).reply(200, R"({"deleted":true,"tiktok_user_id":"111"})");
  cloud.on("POST", std::string(kLinkPath)).reply(200, std::string(kLinked));

  auto reply = manual({.tiktok_user_id = std::nullopt, .unique_id = "ana.live", .nickname = std::nullopt, .replace = true});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, "LINK_TIKTOK_TAKEN");
  ASSERT_EQ(calls().size(), 5u);
  EXPECT_EQ(calls().back(), "POST /v1/account/links/tiktok");
  EXPECT_EQ(cloud.requests().back().body, R"({"tiktok_user_id":"111","unique_id":"old.one","nickname":"Old"})");
  EXPECT_TRUE(cache->cleared().empty());
}

TEST_F(LinksCommandsTest, FailedRelinkPutsAHandMadeLinkBackByHand) {
  cloud.on("POST", std::string(kManualPath))
      .reply(403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH"))
      .reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"))
      .reply(500, error_body("COMMON_INTERNAL"));
  cloud.on("GET", "/v1/account/links")
      .reply(200, R"({"tiktok":{"unique_id":"old.one","nickname":"","verified_by":"manual","linked_at":"t","updated_at":"t"}})");
  cloud.on("DELETE", std::string(kLinkPath)).reply(200, R"({"deleted":true})");

  auto reply = manual({.tiktok_user_id = std::nullopt, .unique_id = "ana.live", .nickname = std::nullopt, .replace = true});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, "COMMON_UPSTREAM_UNAVAILABLE");
  EXPECT_EQ(cloud.requests().back().body, R"({"tiktok_user_id":null,"unique_id":"old.one","nickname":null})");
  // The put-back failed too: the old link is gone, and its cache rows with it.
  EXPECT_EQ(capture.sink().events_with_key("account.links.tiktok_restore_failed").size(), 1u);
  EXPECT_EQ(cache->cleared(), (std::vector<std::string>{"u-1"}));
}

TEST_F(LinksCommandsTest, RelinkWhoseNewLinkAndPutBackAreBothRefusedSaysTheOldLinkIsGone) {
  cloud.on("POST", std::string(kManualPath))
      .reply(403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH"))
      .reply(409, error_body("LINK_TIKTOK_TAKEN"));
  cloud.on("GET", "/v1/account/links").reply(200, std::string(kOldAgentLink));
  cloud.on("DELETE", std::string(kLinkPath)).reply(200, R"({"deleted":true,"tiktok_user_id":"111"})");
  cloud.on("POST", std::string(kLinkPath)).reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"));

  auto reply = manual({.tiktok_user_id = std::nullopt, .unique_id = "ana.live", .nickname = std::nullopt, .replace = true});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, "LINK_TIKTOK_TAKEN");
  EXPECT_EQ(reply.error().i18n_key, "account:links.tiktok.manual.previous_removed");
  EXPECT_NE(i18n::translate("es", reply.error().i18n_key).find("se ha quitado"), std::string::npos);
  EXPECT_NE(i18n::translate("en", reply.error().i18n_key).find("was removed"), std::string::npos);
  EXPECT_EQ(calls().back(), "POST /v1/account/links/tiktok");

  const auto logged = capture.sink().events_with_key("account.links.tiktok_restore_failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Error);
  EXPECT_FALSE(logged[0].text("error").empty());
  EXPECT_FALSE(logged[0].text("link_error").empty());
  EXPECT_EQ(cache->cleared(), (std::vector<std::string>{"u-1"}));
}

TEST_F(LinksCommandsTest, RelinkStopsWhenTheOldLinkCannotBeReadOrRemoved) {
  cloud.on("POST", std::string(kManualPath)).reply(403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH"));
  cloud.on("GET", "/v1/account/links").reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  auto unread = manual({.tiktok_user_id = std::nullopt, .unique_id = "ana", .nickname = std::nullopt, .replace = true});
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(requests_to(kLinkPath), 0u);

  cloud.on("GET", "/v1/account/links").reply(200, std::string(kOldAgentLink));
  cloud.on("DELETE", std::string(kLinkPath)).reply(409, error_body("TIKTOK_LINK_LOCKED"));
  auto locked = manual({.tiktok_user_id = std::nullopt, .unique_id = "ana", .nickname = std::nullopt, .replace = true});
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().code, "TIKTOK_LINK_LOCKED");
  EXPECT_EQ(calls().back(), "DELETE /v1/account/links/tiktok");
  EXPECT_TRUE(cache->cleared().empty());
}

TEST_F(LinksCommandsTest, UnlinkForgetsTheOwnershipOnlyWhenALinkWasDeleted) {
  cloud.on("DELETE", std::string(kLinkPath)).reply(200, R"({"deleted":false})");
  auto nothing = run(account_tiktok_link_delete(links()));
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(json::to_text(json::write(*nothing)), R"({"deleted":false,"tiktok_user_id":null})");
  EXPECT_TRUE(cache->cleared().empty());

  cloud.on("DELETE", std::string(kLinkPath)).reply(200, R"({"deleted":true,"tiktok_user_id":"111"})");
  auto removed = run(account_tiktok_link_delete(links()));
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(cache->cleared(), (std::vector<std::string>{"u-1"}));

  cache->fail(true);
  auto cache_failed = run(account_tiktok_link_delete(links()));
  ASSERT_TRUE(cache_failed.has_value()) << "the cloud link is gone, and that is what the unlink reports";
  EXPECT_TRUE(cache_failed->deleted);
  EXPECT_EQ(capture.sink().events_with_key("account.links.ownership_cache_failed").size(), 1u);

  cloud.on("DELETE", std::string(kLinkPath)).reply(204);
  auto empty = run(account_tiktok_link_delete(links()));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(capture.sink().events_with_key("auth.local_error").back().text("error"), "/v1/account/links/tiktok sin cuerpo");

  // Logged out: the cloud answer stands and no cache row is touched.
  cache->fail(false);
  cloud.on("DELETE", std::string(kLinkPath)).reply(200, R"({"deleted":true})");
  run(tokens->clear(std::nullopt));
  auto logged_out = run(account_tiktok_link_delete(links()));
  ASSERT_FALSE(logged_out.has_value());
  EXPECT_EQ(logged_out.error().code, "AUTH_TOKEN_INVALID");
  EXPECT_EQ(cache->cleared().size(), 2u);
}

TEST_F(LinksCommandsTest, LinksReadCarriesTheFlagsAndSurvivesTheirFailure) {
  cloud.on("GET", "/v1/account/links").reply(200, std::string(kOldAgentLink));
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"tiktok_manual_account":true}})");
  auto reply = run(account_links_get(links()));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(json::to_text(json::write(*reply)),
            R"({"links":{"tiktok":{"tiktok_user_id":"111","unique_id":"old.one","nickname":"Old","verified_by":"agent",)"
            R"("linked_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-02T00:00:00Z"},"roblox":null},)"
            R"("manual_account_enabled":true,"relink_enabled":false})");

  cloud.on("GET", "/v1/account/links").reply(200, R"({"roblox":{"roblox_user_id":"42","linked_at":"t"}})");
  cloud.on("GET", "/v1/flags/me").reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  auto unflagged = run(account_links_get(links()));
  ASSERT_TRUE(unflagged.has_value());
  EXPECT_EQ(json::to_text(json::write(*unflagged)),
            R"({"links":{"tiktok":null,"roblox":{"roblox_user_id":"42","linked_at":"t"}},)"
            R"("manual_account_enabled":false,"relink_enabled":false})");

  cloud.on("GET", "/v1/account/links").reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"tiktok_relink":true}})");
  auto failed = run(account_links_get(links()));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "COMMON_UPSTREAM_UNAVAILABLE");
}

TEST_F(LinksCommandsTest, RobloxLinkAndLookup) {
  const std::string max_id = "9223372036854775807";
  cloud.on("PUT", "/v1/account/links/roblox")
      .reply(200, R"({"result":"linked","roblox":{"roblox_user_id":"9223372036854775807","linked_at":"t"}})");
  auto set = run(account_roblox_link_set(RobloxUserArgs{max_id}, links()));
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(json::to_text(json::write(*set)),
            R"({"result":"linked","roblox":{"roblox_user_id":"9223372036854775807","linked_at":"t"}})");
  EXPECT_EQ(cloud.requests().back().body, R"({"roblox_user_id":"9223372036854775807"})");
  EXPECT_EQ(capture.sink().events_with_key("account.links.roblox_set").at(0).text("result"), "linked");

  cloud.on("GET", "/v1/account/links/roblox/lookup")
      .reply(200, R"({"roblox_user_id":"42","name":"ana","display_name":"Ana"})");
  auto found = run(account_roblox_lookup(RobloxUserArgs{"42"}, links()));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(json::to_text(json::write(*found)),
            R"({"roblox_user_id":"42","name":"ana","display_name":"Ana","also_place":false})");
  EXPECT_EQ(cloud.requests().back().target, "/v1/account/links/roblox/lookup?roblox_user_id=42");

  cloud.on("GET", "/v1/account/links/roblox/lookup")
      .reply(503, R"({"error":{"code":"ROBLOX_LOOKUP_UNAVAILABLE","details":{"reason":"upstream"},"retry_after_ms":2000}})");
  auto unavailable = run(account_roblox_lookup(RobloxUserArgs{"42"}, links()));
  ASSERT_FALSE(unavailable.has_value());
  EXPECT_EQ(unavailable.error().code, "ROBLOX_LOOKUP_UNAVAILABLE");
  EXPECT_EQ(unavailable.error().retry_after_ms, 2000u);

  const std::size_t sent = cloud.requests().size();
  for (const std::string& id : {std::string("9223372036854775808"), std::string(" 42")}) {
    auto refused_set = run(account_roblox_link_set(RobloxUserArgs{id}, links()));
    ASSERT_FALSE(refused_set.has_value());
    EXPECT_EQ(refused_set.error().i18n_key, kRobloxIdInvalidKey);
    auto refused_lookup = run(account_roblox_lookup(RobloxUserArgs{id}, links()));
    ASSERT_FALSE(refused_lookup.has_value());
    EXPECT_EQ(refused_lookup.error().i18n_key, kRobloxIdInvalidKey);
  }
  EXPECT_EQ(cloud.requests().size(), sent);
}

}  // namespace
}  // namespace links_commands_test
}  // namespace qv::app::account
