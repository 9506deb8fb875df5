// Tests of the cloud profile client: reading its answers and sorting its failures.
#include "live_profiles/services/cloud_http.hpp"

#include <gtest/gtest.h>

#include "cloud_fixture.hpp"

namespace qv::app::live_profiles {
namespace cloud_http_test {
namespace {

using testing::json_of;

// Checks how the cloud profile client reads answers and which error each failure becomes. This
// helper flattens a CloudError into one line, the code first and then the conflict's version or
// the other error's details, so a single string comparison covers them all. The CloudAnswers tests
// hand JSON straight to the readers. The CloudClientTest tests send requests to the fake cloud and
// also check what went out.
std::string describe(const CloudError& error) {
  std::string out = cloud_error_code(error);
  if (const auto* conflict = std::get_if<CloudError::Conflict>(&error.value)) {
    out.append(" ").append(std::to_string(conflict->server_version)).append(conflict->deleted ? " deleted" : "");
  }
  if (const auto* other = std::get_if<CloudError::Other>(&error.value)) out.append(" ").append(json::to_text(other->details));
  return out;
}

TEST(CloudAnswers, ListAnswers) {
  struct Case {
    std::string answer;
    std::optional<std::vector<std::string>> ids;  // none: the answer fails the pull
    // False when at least one item was left out, so the list cannot be taken as all the cloud
    // holds.
    bool complete;
  };
  // Without an items array the whole answer is refused, whereas an empty array is a complete list.
  // In the last answer only a and e survive: 3.5 is no integer, "2" is a string,
  // 9223372036854775808 is one past the largest signed 64-bit value, ".." is refused as an id, and
  // 5 and 7 have the wrong type. A negative version such as -2 is kept.
  const std::vector<Case> cases = {
      {R"({})", std::nullopt, false},
      {R"({"items": null})", std::nullopt, false},
      {R"({"items": {}})", std::nullopt, false},
      {R"([])", std::nullopt, false},
      {R"({"items": []})", std::vector<std::string>{}, true},
      {R"({"items": [{"profile_id": "a", "profile_version": 1}, {"profile_id": "b", "profile_version": 3.5},
                     {"profile_id": "c", "profile_version": "2"}, {"profile_id": "d", "profile_version": 9223372036854775808},
                     {"profile_id": "..", "profile_version": 1}, {"profile_id": 5, "profile_version": 1}, 7,
                     {"profile_id": "e", "profile_version": -2}]})",
       std::vector<std::string>{"a", "e"}, false},
  };
  for (const Case& c : cases) {
    const auto list = read_cloud_list(json_of(c.answer));
    // Once this holds and the list was read, c.ids has a value too, so it can be dereferenced
    // below.
    ASSERT_EQ(list.has_value(), c.ids.has_value()) << c.answer;
    if (!list) continue;
    std::vector<std::string> ids;
    for (const auto& item : list->items) ids.push_back(item.profile_id);
    EXPECT_EQ(ids, *c.ids) << c.answer;
    EXPECT_EQ(list->complete, c.complete) << c.answer;
  }
}

TEST(CloudAnswers, ProfileAnswers) {
  EXPECT_EQ(describe(read_cloud_profile(json_of(R"({"profile": null})")).error()),
            R"(COMMON_INTERNAL {"detail":"respuesta sin profile"})");
  EXPECT_FALSE(read_cloud_profile(std::nullopt).has_value());
  // The version is read from inside the profile only: the outer 9 is ignored and the missing inner
  // one reads as 0.
  EXPECT_EQ(read_cloud_profile(json_of(R"({"profile": {"name": "x"}, "profile_version": 9})"))->profile_version, 0);
  EXPECT_EQ(read_cloud_profile(json_of(R"({"profile": {"profile_version": 4}})"))->profile_version, 4);
}

class CloudClientTest : public testing::CloudFixture {};

TEST_F(CloudClientTest, FailuresSortIntoTheCasesTheSyncActsOn) {
  // Without a session the client would fail with AUTH_TOKEN_INVALID before any request was sent.
  sign_in("u-1");
  const auto body = [](const std::string& code, const std::string& details = "null") {
    return R"({"error": {"code": ")" + code + R"(", "details": )" + details + "}}";
  };
  struct Case {
    unsigned status;
    std::string body;
    std::string expected;
  };
  // A 409 is a version conflict only under that code, and with no details it reads as version 0,
  // not deleted. A 403 depends on its code, a 404 means not found whatever its code, and 503 and
  // 429 both count as network trouble.
  const std::vector<Case> cases = {
      {409, body("LIVE_PROFILE_VERSION_CONFLICT", R"({"server_version": 7, "deleted": true})"),
       "LIVE_PROFILE_VERSION_CONFLICT 7 deleted"},
      {409, body("LIVE_PROFILE_VERSION_CONFLICT"), "LIVE_PROFILE_VERSION_CONFLICT 0"},
      {409, body("OTHER_CONFLICT", R"({"a": 1})"), R"(OTHER_CONFLICT {"a":1})"},
      {400, body("COMMON_VALIDATION_FAILED"), "COMMON_VALIDATION_FAILED null"},
      {403, body("COMMON_FEATURE_DISABLED"), "COMMON_FEATURE_DISABLED"},
      {403, body("IMP_FORBIDDEN"), "COMMON_FEATURE_DISABLED"},
      {403, body("AUTH_FORBIDDEN"), "AUTH_FORBIDDEN null"},
      {404, body("ANYTHING"), "LIVE_PROFILE_NOT_FOUND"},
      {503, "", "NETWORK"},
      {429, body("RATE_LIMITED"), "NETWORK"},
  };
  for (const Case& c : cases) {
    // Registered again for each case; the newest reply has to win over the previous case's and
    // over the store's wildcard route.
    fake_.on("PUT", "/v1/live-profiles/p").reply(c.status, c.body);
    auto put = run(client_->put("p", 3, json_of(R"({"name": "x"})")));
    ASSERT_FALSE(put.has_value()) << c.status;
    EXPECT_EQ(describe(put.error()), c.expected) << c.status << " " << c.body;
  }
  // Each case makes the same call, so the last request stands for all of them.
  const auto sent = fake_.requests().back();
  EXPECT_EQ(json::Value::parse(sent.body), json_of(R"({"expected_version": 3, "profile": {"name": "x"}})"));
}

TEST_F(CloudClientTest, PathsCarryIdsAsOneSegmentAndTheVersionAsAQuery) {
  sign_in("u-1");
  fake_.on("DELETE", "/v1/live-profiles/*").reply(204);
  fake_.on("GET", "/v1/live-profiles/*").reply(200, R"({"profile": {"profile_version": 2}})");
  ASSERT_TRUE(run(client_->remove("p-1", 4)).has_value());
  // The slash and the question mark must be escaped, or the id would split into two segments and
  // start a query.
  ASSERT_TRUE(run(client_->get("a/b?c")).has_value());
  // Refused before sending, which is why the list below holds two requests and not three. The
  // first 15 characters are exactly the code, without the details after it.
  EXPECT_EQ(describe(run(client_->get("..")).error()).substr(0, 15), "COMMON_INTERNAL");
  EXPECT_EQ(sent(), (std::vector<std::string>{"DELETE /v1/live-profiles/p-1?expected_version=4",
                                              "GET /v1/live-profiles/a%2Fb%3Fc"}));
}

TEST_F(CloudClientTest, WithoutASessionNothingIsSent) {
  EXPECT_EQ(describe(run(client_->list()).error()), "AUTH_TOKEN_INVALID");
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace cloud_http_test
}  // namespace qv::app::live_profiles
