// Tests of the ownership verifier against the fake cloud and a real database: the outcome of each
// answer and what it does to the cache row, the offline fallback to that row and its age limit,
// the manual link context, the user-id fill and the cache clear.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "ownership_fixture.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::capture::testing {
namespace ownership_verifier_test {
namespace {

using tiktok_capture::OwnershipResult;
using Decision = OwnershipDecision;

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

enum class CacheAfter { Written, Deleted, Kept };

class OwnershipVerifierTest : public VerifierFixture {};

TEST_F(OwnershipVerifierTest, EachAnswerGivesItsOutcomeAndCacheChange) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    VerifyOutcome expected;
    CacheAfter cache;
    std::string cached_tiktok_id = "7001";
  };
  const json::Value mismatch_details = {{"linked_unique_id", "rosa"}, {"presented_unique_id", "ana.live"}};
  const std::string null_id_link =
      R"({"tiktok_user_id":null,"unique_id":"ana.live","nickname":"Ana","verified_by":"agent",)"
      R"("linked_at":"2026-03-01T10:00:00Z","updated_at":"2026-03-01T10:00:00Z"})";
  const std::vector<Case> cases = {
      {"linked", 200, linked_body(), {VerifyOutcome::Linked{}}, CacheAfter::Written},
      {"linked without an id", 200, linked_body(null_id_link), {VerifyOutcome::Linked{}}, CacheAfter::Written},
      {"linked under another id", 200,
       linked_body(R"({"tiktok_user_id":"8002","unique_id":"ana.live","nickname":"Ana","verified_by":"agent",)"
                   R"("linked_at":"x","updated_at":"y"})"),
       {VerifyOutcome::Linked{}}, CacheAfter::Written, "8002"},
      {"mismatch", 403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH", mismatch_details),
       {VerifyOutcome::Mismatch{"rosa", "ana.live"}}, CacheAfter::Deleted},
      {"mismatch without handles", 403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH", {{"linked_unique_id", 5}}),
       {VerifyOutcome::Mismatch{"", ""}}, CacheAfter::Deleted},
      {"taken", 409, error_body("LINK_TIKTOK_TAKEN"), {VerifyOutcome::Taken{}}, CacheAfter::Deleted},
      {"locked", 409, error_body("TIKTOK_LINK_LOCKED", {{"linked_unique_id", "rosa"}}),
       {VerifyOutcome::Locked{"rosa"}}, CacheAfter::Deleted},
      {"409 with another code", 409, error_body("LINK_ROBLOX_TAKEN"), {VerifyOutcome::Failed{}}, CacheAfter::Kept},
      {"taken code on 403", 403, error_body("LINK_TIKTOK_TAKEN"), {VerifyOutcome::Failed{}}, CacheAfter::Kept},
      {"400", 400, error_body("COMMON_VALIDATION_FAILED"), {VerifyOutcome::Failed{}}, CacheAfter::Kept},
      {"empty success", 204, "", {VerifyOutcome::Failed{}}, CacheAfter::Kept},
      {"unreadable success", 200, R"({"result":"linked"})", {VerifyOutcome::Failed{}}, CacheAfter::Kept},
      {"429", 429, error_body("COMMON_RATE_LIMITED"), {VerifyOutcome::Retryable{}}, CacheAfter::Kept},
      {"503", 503, "", {VerifyOutcome::Retryable{}}, CacheAfter::Kept},
  };
  sign_in();
  for (const Case& c : cases) {
    const OwnershipRow old = aged_row("6000", kHourMs);
    plant(old);
    cloud.on("POST", std::string(kLinkPath)).reply(c.status, c.body);
    const VerifyOutcome outcome = run(verifier.verify(ana()));
    if (std::holds_alternative<VerifyOutcome::Linked>(c.expected.value)) {
      ASSERT_TRUE(std::holds_alternative<VerifyOutcome::Linked>(outcome.value)) << c.name;
      EXPECT_EQ(std::get<VerifyOutcome::Linked>(outcome.value).answer.tiktok.unique_id, "ana.live") << c.name;
    } else {
      EXPECT_EQ(outcome, c.expected) << c.name;
    }
    switch (c.cache) {
      case CacheAfter::Written:
        EXPECT_EQ(row(), (OwnershipRow{"u-1", c.cached_tiktok_id, "ana.live", now_text()})) << c.name;
        break;
      case CacheAfter::Deleted:
        EXPECT_EQ(row(), std::nullopt) << c.name;
        break;
      case CacheAfter::Kept:
        EXPECT_EQ(row(), old) << c.name;
        break;
    }
    EXPECT_EQ(cloud.requests().back().body, R"({"tiktok_user_id":"7001","unique_id":"ana.live","nickname":"Ana"})")
        << c.name;
  }
}

TEST_F(OwnershipVerifierTest, ACloudThatCannotBeReachedIsRetryableAndKeepsTheCache) {
  sign_in();
  const OwnershipRow old = aged_row("7001", kHourMs);
  plant(old);
  auto unreachable = platform::http::ApiClient::create(runtime, {.base_url = "http://127.0.0.1:1", .agent_version = "0.1.0"});
  ASSERT_TRUE(unreachable.has_value());
  OwnershipVerifier offline(VerifierParts{*database, *unreachable, *tokens, &clock});
  EXPECT_EQ(run(offline.verify(ana())), VerifyOutcome{VerifyOutcome::Retryable{}});
  EXPECT_EQ(row(), old);
  EXPECT_EQ(run(offline.cached_ownership(ana())),
            (Decision{Decision::Verified{"ana.live", OwnershipResult::VerifiedCached}}));
}

TEST_F(OwnershipVerifierTest, DecisionsFollowTheOutcomeAndOnlyAnUnreachableCloudReadsTheCache) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::optional<OwnershipRow> planted;
    Decision expected;
  };
  const auto verified = [](OwnershipResult result) { return Decision{Decision::Verified{"ana.live", result}}; };
  const Decision unavailable{Decision::Unavailable{}};
  const std::vector<Case> cases = {
      {"linked", 200, linked_body(), std::nullopt, verified(OwnershipResult::Verified)},
      {"mismatch", 403, error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH", {{"linked_unique_id", "rosa"}, {"presented_unique_id", "x"}}),
       std::nullopt, Decision{Decision::Mismatch{"rosa", "x"}}},
      {"locked names the probed handle", 409, error_body("TIKTOK_LINK_LOCKED", {{"linked_unique_id", "rosa"}}),
       std::nullopt, Decision{Decision::Mismatch{"rosa", "ana.live"}}},
      {"taken", 409, error_body("LINK_TIKTOK_TAKEN"), std::nullopt, Decision{Decision::Taken{}}},
      {"failed does not read the cache", 400, error_body("COMMON_VALIDATION_FAILED"), aged_row("7001", kHourMs),
       unavailable},
      {"offline, same account", 503, "", aged_row("7001", kHourMs), verified(OwnershipResult::VerifiedCached)},
      {"offline, another account", 503, "", aged_row("7002", kHourMs), unavailable},
      {"offline, no row", 503, "", std::nullopt, unavailable},
      {"offline, 429", 429, "", aged_row("7001", kHourMs), verified(OwnershipResult::VerifiedCached)},
      {"offline, just under a week", 503, "", aged_row("7001", kOwnershipCacheMaxAgeMs - 1),
       verified(OwnershipResult::VerifiedCached)},
      {"offline, a week old", 503, "", aged_row("7001", kOwnershipCacheMaxAgeMs), unavailable},
      {"offline, a month old", 503, "", aged_row("7001", 30 * kDayMs), unavailable},
      {"offline, a day ahead", 503, "", aged_row("7001", -kOwnershipCacheFutureSkewMs),
       verified(OwnershipResult::VerifiedCached)},
      {"offline, further ahead", 503, "", aged_row("7001", -kOwnershipCacheFutureSkewMs - 1), unavailable},
      {"offline, unreadable date", 503, "", OwnershipRow{"u-1", "7001", "ana.live", "ayer"}, unavailable},
  };
  sign_in();
  for (const Case& c : cases) {
    auto cleared = run(verifier.clear_ownership_cache("u-1"));
    ASSERT_TRUE(cleared.has_value());
    if (c.planted) plant(*c.planted);
    cloud.on("POST", std::string(kLinkPath)).reply(c.status, c.body);
    EXPECT_EQ(run(verifier.cached_ownership(ana())), c.expected) << c.name;
  }
}

TEST_F(OwnershipVerifierTest, SignedOutTheCacheIsNeitherWrittenNorRead) {
  plant(aged_row("7001", kHourMs));
  cloud.on("POST", std::string(kLinkPath)).reply(503);
  EXPECT_EQ(run(verifier.verify(ana())), VerifyOutcome{VerifyOutcome::Failed{}});
  EXPECT_EQ(run(verifier.cached_ownership(ana())), Decision{Decision::Unavailable{}});
  EXPECT_EQ(requests_to(kLinkPath), 0u);  // no token, nothing to send
  EXPECT_TRUE(row().has_value());
}

TEST_F(OwnershipVerifierTest, ASessionEndedDuringTheVerificationWritesNoRow) {
  sign_in();
  cloud.on("POST", std::string(kLinkPath)).reply(200, linked_body()).delay_ms(300);
  std::promise<VerifyOutcome> promise;
  std::future<VerifyOutcome> result = promise.get_future();
  runtime.spawn([](OwnershipVerifier& v, std::promise<VerifyOutcome> out) -> boost::asio::awaitable<void> {
    out.set_value(co_await v.verify(ana()));
  }(verifier, std::move(promise)));
  ASSERT_TRUE(cloud.wait_for_requests(1));
  run(tokens->clear(auth::kNoReason));
  EXPECT_TRUE(std::holds_alternative<VerifyOutcome::Linked>(result.get().value));
  EXPECT_EQ(row(), std::nullopt);
}

TEST_F(OwnershipVerifierTest, AFailedCacheWriteIsLoggedAndTheOutcomeStands) {
  sign_in();
  cloud.on("POST", std::string(kLinkPath)).reply(200, linked_body());
  database->close();
  EXPECT_TRUE(std::holds_alternative<VerifyOutcome::Linked>(run(verifier.verify(ana())).value));
  const auto failed = capture.sink().events_with_key("capture.ownership.cache_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_FALSE(failed[0].text("error").empty());
  auto cleared = run(verifier.clear_ownership_cache("u-1"));
  ASSERT_FALSE(cleared.has_value());
  EXPECT_FALSE(cleared.error().empty());
}

TEST_F(OwnershipVerifierTest, ClearingTheCacheRemovesOnlyThatUsersRow) {
  plant(aged_row("7001", kHourMs));
  plant(OwnershipRow{"u-2", "9000", "otra", now_text()});
  auto cleared = run(verifier.clear_ownership_cache("u-1"));
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(row(), std::nullopt);
  EXPECT_TRUE(row("u-2").has_value());
  EXPECT_TRUE(run(verifier.clear_ownership_cache("u-1")).has_value());  // no row is not a failure
}

TEST_F(OwnershipVerifierTest, TheLinkContextNamesOnlyAManualLinkWhenTheFlagIsOn) {
  struct Case {
    const char* name;
    unsigned flags_status;
    std::string flags;
    unsigned links_status;
    std::string links;
    std::optional<std::string> manual_handle;
    bool user_id_missing;
    std::size_t links_requests;
    std::string unavailable_source;
  };
  const std::string on = R"({"flags":{"tiktok_manual_account":true}})";
  const auto link = [](std::string id, std::string by) {
    return R"({"tiktok":{"tiktok_user_id":)" + id + R"(,"unique_id":"rosa.live","nickname":"Rosa","verified_by":")" +
           by + R"(","linked_at":"a","updated_at":"b"},"roblox":null})";
  };
  const std::optional<std::string> none;
  const std::vector<Case> cases = {
      {"manual without an id", 200, on, 200, link("null", "manual"), std::string("rosa.live"), true, 1, ""},
      {"manual with an id", 200, on, 200, link(R"("7001")", "manual"), std::string("rosa.live"), false, 1, ""},
      {"verified by the agent", 200, on, 200, link(R"("7001")", "agent"), none, false, 1, ""},
      {"no TikTok link", 200, on, 200, R"({"tiktok":null,"roblox":null})", none, false, 1, ""},
      {"flag off", 200, R"({"flags":{"tiktok_manual_account":false}})", 200, link("null", "manual"), none, false, 0, ""},
      {"flag absent", 200, R"({"flags":{"observer_mode":true}})", 200, link("null", "manual"), none, false, 0, ""},
      {"flags fail", 500, "", 200, link("null", "manual"), none, false, 0, "flags"},
      {"flags without a body", 204, "", 200, link("null", "manual"), none, false, 0, "flags"},
      {"links fail", 200, on, 502, "", none, false, 1, "links"},
      {"links without a body", 200, on, 204, "", none, false, 1, "links"},
  };
  sign_in();
  for (const Case& c : cases) {
    log::ScopedCapture logs;
    cloud.on("GET", "/v1/flags/me").reply(c.flags_status, c.flags);
    cloud.on("GET", "/v1/account/links").reply(c.links_status, c.links);
    const std::size_t before = requests_to("/v1/account/links");
    const LinkContext context = run(verifier.link_context());
    EXPECT_EQ(context.manual_unique_id, c.manual_handle) << c.name;
    EXPECT_EQ(context.user_id_missing, c.user_id_missing) << c.name;
    EXPECT_EQ(requests_to("/v1/account/links") - before, c.links_requests) << c.name;
    const auto warned = logs.sink().events_with_key("capture.ownership.context_unavailable");
    if (c.unavailable_source.empty()) {
      EXPECT_TRUE(warned.empty()) << c.name;
    } else {
      ASSERT_EQ(warned.size(), 1u) << c.name;
      EXPECT_EQ(warned[0].text("source"), c.unavailable_source) << c.name;
    }
  }
}

TEST_F(OwnershipVerifierTest, TheUserIdFillIsSentOnceAndLoggedEitherWay) {
  sign_in();
  cloud.on("POST", "/v1/account/links/tiktok/user-id").reply(200, R"({"result":"filled","reason":null})").reply(500);
  run(verifier.fill_user_id("rosa.live", "7001"));
  EXPECT_EQ(cloud.requests().back().body, R"({"unique_id":"rosa.live","tiktok_user_id":"7001"})");
  const auto filled = capture.sink().events_with_key("capture.ownership.user_id_fill");
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0].text("result"), "filled");
  EXPECT_EQ(filled[0].field("reason"), log::FieldValue{nullptr});

  run(verifier.fill_user_id("rosa.live", "7001"));
  EXPECT_EQ(requests_to("/v1/account/links/tiktok/user-id"), 2u);
  const auto failed = capture.sink().events_with_key("capture.ownership.user_id_fill_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].text("error").find("500"), std::string::npos);
}

}  // namespace
}  // namespace ownership_verifier_test
}  // namespace qv::app::capture::testing
