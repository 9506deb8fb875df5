// Tests of the TikTok web answers read inside the capture page: the session cookie rule, the
// account probe and the room lookup, and the script expressions that carry outside values.
#include "capture/runner/page_probes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::app::capture {
namespace page_probes_test {
namespace {

using tiktok_capture::TikTokAccount;

TEST(SessionCookie, NamedCookiesWithAValueCount) {
  EXPECT_TRUE(has_session_cookie({{"other", "1"}, {"sessionid_ss", "abc"}}));
  EXPECT_TRUE(has_session_cookie({{"sid_guard", "x"}}));
  EXPECT_FALSE(has_session_cookie({{"sessionid", ""}}));
  EXPECT_FALSE(has_session_cookie({{"SessionId", "abc"}, {"sid", "abc"}}));
  EXPECT_FALSE(has_session_cookie({}));
}

TEST(AccountProbe, Answers) {
  const std::string good_data =
      R"("data":{"user_id_str":"6812345","username":"ana.live_1","screen_name":"  Ana  "})";
  struct Case {
    const char* name;
    std::uint16_t status;
    std::string body;
    AccountProbe expected;
  };
  const std::vector<Case> cases = {
      {"signed in", 200, R"({"message":"success",)" + good_data + "}", TikTokAccount{"6812345", "ana.live_1", "Ana"}},
      {"error code 13 is no session whatever the status", 401, R"({"message":"error","data":{"error_code":13}})",
       ProbeNoSession{}},
      {"error code 13.5 is not 13", 200, R"({"message":"error","data":{"error_code":13.5}})", ProbeUnreadable{}},
      {"not JSON", 200, "<html>", ProbeUnreadable{}},
      {"status not 200", 500, R"({"message":"success",)" + good_data + "}", ProbeUnreadable{}},
      {"message not success", 200, R"({"message":"Success",)" + good_data + "}", ProbeUnreadable{}},
      {"user id of 21 digits", 200,
       R"({"message":"success","data":{"user_id_str":"123456789012345678901","username":"ana","screen_name":"A"}})",
       ProbeUnreadable{}},
      {"user id with a plus", 200,
       R"({"message":"success","data":{"user_id_str":"+12","username":"ana","screen_name":"A"}})", ProbeUnreadable{}},
      {"one-letter handle", 200,
       R"({"message":"success","data":{"user_id_str":"12","username":"a","screen_name":"A"}})", ProbeUnreadable{}},
      {"handle with a hyphen", 200,
       R"({"message":"success","data":{"user_id_str":"12","username":"an-a","screen_name":"A"}})", ProbeUnreadable{}},
      {"blank screen name", 200,
       R"({"message":"success","data":{"user_id_str":"12","username":"ana","screen_name":"   "}})", ProbeUnreadable{}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_account_probe({c.status, c.body}), c.expected) << c.name;
}

TEST(RoomLookup, Answers) {
  using Kind = RoomResult::Kind;
  struct Case {
    const char* name;
    std::optional<FetchResponse> reply;
    RoomAnswer expected;
  };
  const RoomOwner owner{"7001", "Rosa"};
  const RoomResult not_live{Kind::NotLive, ""};
  const std::vector<Case> cases = {
      {"live", FetchResponse{200, R"({"data":{"user":{"status":2,"roomId":"7312","id":"7001","uniqueId":"Rosa"}}})"},
       {RoomResult::live("7312"), owner}},
      {"not live", FetchResponse{200, R"({"data":{"user":{"status":4,"id":"7001","uniqueId":"Rosa"}}})"},
       {not_live, owner}},
      {"unknown handle, whatever the status", FetchResponse{404, R"({"statusCode":19881007})"}, {{Kind::NotFound, ""}, {}}},
      {"no answer from the page", std::nullopt, {}},
      {"aborted in the page", FetchResponse{0, ""}, {}},
      {"HTTP 500", FetchResponse{500, R"({"data":{"user":{"status":2,"roomId":"7312"}}})"}, {}},
      {"not an object", FetchResponse{200, "[1]"}, {}},
      {"room id not digits", FetchResponse{200, R"({"data":{"user":{"status":2,"roomId":"73a"}}})"}, {}},
      {"empty room id", FetchResponse{200, R"({"data":{"user":{"status":2,"roomId":""}}})"}, {}},
      {"other status", FetchResponse{200, R"({"data":{"user":{"status":1}}})"}, {}},
      {"owner id with a leading zero", FetchResponse{200, R"({"data":{"user":{"status":4,"id":"0701","uniqueId":"R"}}})"},
       {not_live, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_room_lookup(c.reply), c.expected) << c.name;
}

TEST(PageExpressions, OutsideValuesStayStringLiterals) {
  EXPECT_EQ(account_probe_expression(),
            R"("/passport/web/account/info/?aid=1459&app_name=tiktok_web&device_platform=web_pc")");
  EXPECT_EQ(room_lookup_expression(R"(a"); alert(1); (")"),
            R"("/api-live/user/room?aid=1988&sourceType=54&uniqueId=" + encodeURIComponent("a\"); alert(1); (\""))");
}

}  // namespace
}  // namespace page_probes_test
}  // namespace qv::app::capture
