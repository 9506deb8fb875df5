// Tests of the TikTok link and regional gift bindings: exact request bodies (key order, null
// versus a key left out) and how each answer reads.
#include "platform/cloud/tiktok_api.hpp"

#include <gtest/gtest.h>

#include "binding_table.hpp"

namespace qv::app::platform::cloud::testing {
namespace tiktok_api_test {
namespace {

std::string link_answer(const std::string& tiktok) {
  return R"({"result":"linked","ownership":"verified","message":"hola","tiktok":)" + tiktok + "}";
}

const std::string kTikTok =
    R"({"tiktok_user_id":"6800","unique_id":"streamer","nickname":"Str","verified_by":"chrome",)"
    R"("linked_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00Z","avatar":{"u":1}})";

LinkTikTokResponse linked(std::optional<std::string> numeric_id) {
  return {"linked", "verified",
          TikTokLinkDto{std::move(numeric_id), "streamer", "Str", "chrome", "2024-05-01T10:00:00Z",
                        "2024-05-01T10:00:00Z"}};
}

std::vector<Answer<LinkTikTokResponse>> link_answers() {
  return {
      {"linked; extra keys skipped", 200, link_answer(kTikTok), ok(linked("6800"))},
      {"no numeric id", 201,
       link_answer(R"({"tiktok_user_id":null,"unique_id":"streamer","nickname":"Str","verified_by":"chrome",)"
                   R"("linked_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00Z"})"),
       ok(linked(std::nullopt))},
      {"array form", 200,
       R"(["linked","verified",[null,"streamer","Str","chrome","2024-05-01T10:00:00Z","2024-05-01T10:00:00Z"]])",
       ok(linked(std::nullopt))},
      unreadable<LinkTikTokResponse>("tiktok null", link_answer("null")),
      unreadable<LinkTikTokResponse>(
          "tiktok without verified_by",
          link_answer(R"({"unique_id":"streamer","nickname":"Str","linked_at":"a","updated_at":"b"})")),
      unreadable<LinkTikTokResponse>("no ownership", R"({"result":"linked","tiktok":)" + kTikTok + "}"),
  };
}

TEST_F(BindingTest, DeleteTikTokLink) {
  check(Binding<DeleteTikTokDto>{
      "DELETE",
      "/v1/account/links/tiktok",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return delete_tiktok_link(c, t); },
      {
          {"deleted only", 200, R"({"deleted":true})", ok(DeleteTikTokDto{true, std::nullopt})},
          {"with the id and an unknown key", 200, R"({"deleted":false,"tiktok_user_id":"77","message":"x"})",
           ok(DeleteTikTokDto{false, "77"})},
          {"null id", 200, R"({"deleted":true,"tiktok_user_id":null})", ok(DeleteTikTokDto{true, std::nullopt})},
          unreadable<DeleteTikTokDto>("id without deleted", R"({"tiktok_user_id":"77"})"),
          unreadable<DeleteTikTokDto>("deleted as number", R"({"deleted":1})"),
      }});
}

TEST_F(BindingTest, ManualLinkWritesNullForWhatTheUserLeftOut) {
  check(Binding<LinkTikTokResponse>{"POST", "/v1/account/links/tiktok/manual",
                                    R"({"tiktok_user_id":null,"unique_id":"streamer","nickname":null})",
                                    [](http::ApiClient c, std::string t) {
                                      return link_tiktok_manual(c, t, {std::nullopt, "streamer", std::nullopt});
                                    },
                                    link_answers()});
}

TEST_F(BindingTest, ManualLinkWithEveryValue) {
  check(Binding<LinkTikTokResponse>{"POST",
                                    "/v1/account/links/tiktok/manual",
                                    R"({"tiktok_user_id":"6800","unique_id":"streamer","nickname":"Ñu"})",
                                    [](http::ApiClient c, std::string t) {
                                      return link_tiktok_manual(c, t, {"6800", "streamer", "Ñu"});
                                    },
                                    {{"linked", 200, link_answer(kTikTok), ok(linked("6800"))}}});
}

TEST_F(BindingTest, VerifiedLink) {
  check(Binding<LinkTikTokResponse>{"POST", "/v1/account/links/tiktok",
                                    R"({"tiktok_user_id":"6800","unique_id":"streamer","nickname":"Str"})",
                                    [](http::ApiClient c, std::string t) {
                                      return link_tiktok_verified(c, t, {"6800", "streamer", "Str"});
                                    },
                                    link_answers()});
}

TEST_F(BindingTest, FillUserIdSendsTheHandleFirst) {
  check(Binding<FillUserIdResponse>{
      "POST",
      "/v1/account/links/tiktok/user-id",
      R"({"unique_id":"streamer","tiktok_user_id":"6800"})",
      [](http::ApiClient c, std::string t) {
        return fill_tiktok_user_id(c, t, {"streamer", "6800"});
      },
      {
          {"filled", 200, R"({"result":"filled"})", ok(FillUserIdResponse{"filled", std::nullopt})},
          {"skipped with a reason", 200, R"({"result":"skipped","reason":"already_set"})",
           ok(FillUserIdResponse{"skipped", "already_set"})},
          unreadable<FillUserIdResponse>("no result", R"({"reason":"x"})"),
          unreadable<FillUserIdResponse>("reason as number", R"({"result":"filled","reason":3})"),
      }});
}

TEST_F(BindingTest, RegionalGiftsLeaveOutAMissingImage) {
  RegionalGiftsRequest request{
      "ES",
      "7390001",
      "live",
      {{"5655", "Rose", 1, "https://cdn.example/rose.png"}, {"6369", "Lion", 29999, std::nullopt}}};
  check(Binding<json::Value>{
      "POST",
      "/v1/agent/gifts/regional",
      R"({"region":"ES","room_id":"7390001","source":"live","gifts":[)"
      R"({"gift_id":"5655","name":"Rose","diamonds":1,"image_url":"https://cdn.example/rose.png"},)"
      R"({"gift_id":"6369","name":"Lion","diamonds":29999}]})",
      [request](http::ApiClient c, std::string t) { return upload_regional_gifts(c, t, request); },
      {{"accepted", 202, R"({"accepted":2})", ok(parse(R"({"accepted":2})"))}}});
}

TEST_F(BindingTest, RegionalGiftsWithoutGifts) {
  RegionalGiftsRequest request;
  request.region = "MX";
  request.room_id = "1";
  check(
      Binding<json::Value>{"POST",
                           "/v1/agent/gifts/regional",
                           R"({"region":"MX","room_id":"1","source":"live","gifts":[]})",
                           [request](http::ApiClient c, std::string t) { return upload_regional_gifts(c, t, request); },
                           {{"array answer", 200, "[1,2]", ok(parse("[1,2]"))}}});
}

}  // namespace
}  // namespace tiktok_api_test
}  // namespace qv::app::platform::cloud::testing
