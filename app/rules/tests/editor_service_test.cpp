// tests/editor_service_test.cpp - the rules editor against the fake cloud.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "auth/tests/signed_in_fixture.hpp"
#include "rules/commands/rules_commands.hpp"
#include "rules/services/editor_service.hpp"
#include "rules/services/payload_checks.hpp"

namespace qv::app::rules {
namespace editor_service_test {
namespace {

using auth::testing::cloud_error_body;

// Drives the editor service against scripted cloud replies and checks the exact JSON, error codes,
// log fields and requests that result. Each test scripts replies by method and path, runs an
// operation to its end, then compares the outcome and what the cloud received. Tests of superseded
// or parallel work start an operation as a task of its own and keep a future, so that a second
// call can be made while the first still waits. A few cases go through the command functions
// instead of calling the service directly.
constexpr std::string_view kGame = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";

std::string game_path(std::string_view tail = "") { return "/v1/games/" + std::string(kGame) + std::string(tail); }

json::Value parse(const std::string& text) { return json::Value::parse(text); }

class EditorTest : public auth::testing::SignedInFixture {
 protected:
  // The base must be set up first, since api_ and tokens_ are dereferenced here to build the cloud
  // handle.
  void SetUp() override {
    SignedInFixture::SetUp();
    sign_in();
    editor_.emplace(runtime_, GamesHttp(*api_, *tokens_));
  }

  // Starts `work` as a task of its own; the future gets its outcome.
  std::future<EditorResult> start(boost::asio::awaitable<EditorResult> work) {
    // Shared so that the promise outlives this function: the spawned coroutine holds the second
    // reference until it has set the value.
    auto promise = std::make_shared<std::promise<EditorResult>>();
    std::future<EditorResult> out = promise->get_future();
    // The lambda captures nothing and takes its state as parameters, which are kept in the
    // coroutine's frame. Captures would belong to the temporary lambda and be gone once this
    // statement ends.
    runtime_.spawn([](boost::asio::awaitable<EditorResult> w, std::shared_ptr<std::promise<EditorResult>> p)
                       -> boost::asio::awaitable<void> { p->set_value(co_await std::move(w)); }(std::move(work), promise));
    return out;
  }

  // Scripts a well-formed answer for each of the five requests that open makes; tests then replace
  // single replies to bend one of them.
  void script_open() {
    cloud_.on("GET", game_path()).reply(200, R"({"game_id":"g","name":"Juego"})");
    cloud_.on("GET", game_path("/actions")).reply(200, R"({"items":[{"key":"say"}]})");
    cloud_.on("GET", game_path("/config")).reply(200, R"({"config":{"rules":[]},"meta":{"config_version":3},"warnings":["w"]})");
    cloud_.on("GET", game_path("/templates")).reply(200, R"({"items":[{"id":"t1"}]})");
    // One flag is a true boolean and the other a string, so one opening shows both outcomes of the
    // flag reading.
    cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"rules_editor":true,"rule_test_event":"yes"}})");
  }

  // Optional because the service can be built only after the fixture's set-up. It keeps a
  // reference to runtime_ and, as a member of the derived class, is destroyed before the base's
  // members.
  std::optional<EditorService> editor_;
};

// A JSON array whose compact text is exactly `bytes` long, written with two-byte characters.
json::Value rules_of_size(std::size_t bytes) {
  // The bracket and quotation mark at each end take 4 bytes, so bytes must be at least 4 or the
  // subtraction wraps.
  const std::size_t inner = bytes - 4;  // ["..."]
  std::string text;
  // Stops after 2000 bytes, which is 1000 characters; that count is what the escaped-size
  // expectation relies on.
  for (std::size_t i = 0; i + 2 <= inner && i < 2000; i += 2) text += "\xC3\xA9";  // é
  // One-byte letters fill the rest exactly: for 1,048,576 bytes, inner is 1,048,572 and 1,046,572
  // letters follow the 2000 bytes.
  text.append(inner - text.size(), 'a');
  return json::Value::array({text});
}

TEST_F(EditorTest, GameIdsOutsideTheCanonicalFormAreRefusedWithoutARequest) {
  // Each id breaks the form in its own way: upper case, braces, no hyphens, a misplaced hyphen, a
  // URN prefix, a relative path and nothing at all. The one with the misplaced hyphen still has 36
  // characters, so a test of length alone would let it through.
  for (const std::string id : {"0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B", "{0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b}",
                               "0190a1b2c3d47e5f8a9b0c1d2e3f4a5b", "0190a1b-2c3d4-7e5f-8a9b-0c1d2e3f4a5b",
                               "urn:uuid:0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", "../config", ""}) {
    // The other arguments are valid, so the id is the one possible cause of the refusal.
    for (EditorResult outcome : {run(editor_->open(id)), run(editor_->validate(id, json::Value::array(), 1)),
                                 run(editor_->save(id, 1, json::Value::array())), run(editor_->reset(id, 1)),
                                 run(editor_->test_event(id, json::Value::object()))}) {
      ASSERT_FALSE(outcome.has_value()) << id;
      EXPECT_EQ(outcome.error().code, "COMMON_VALIDATION_FAILED") << id;
      EXPECT_EQ(outcome.error().i18n_key, "errors:COMMON_VALIDATION_FAILED");
    }
  }
  // No reply was scripted and no request arrived, which shows that the refusals are local.
  EXPECT_TRUE(sent().empty());
}

TEST_F(EditorTest, RulesMustBeAnArrayOfAtMostOneMebibyteOfCompactText) {
  cloud_.on("PUT", game_path("/config")).reply(200, R"({"config":{},"config_version":8})");
  const json::Value at_bound = rules_of_size(kMaxPayloadBytes);
  ASSERT_EQ(compact_json_bytes(at_bound), kMaxPayloadBytes);
  // Escaping turns each two-byte character into six bytes, 4 more for each of the 1000. Measured
  // that way, a payload exactly at the bound would be refused.
  ASSERT_EQ(at_bound.dump(-1, ' ', true).size(), kMaxPayloadBytes + 4 * 1000);  // escaped, it would not pass

  EXPECT_TRUE(run(editor_->save(std::string(kGame), 7, at_bound)).has_value());
  const auto requests = cloud_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The whole payload must arrive unchanged together with the version, not merely be accepted.
  EXPECT_EQ(parse(requests[0].body), (json::Value{{"expected_config_version", 7}, {"rules", at_bound}}));
  // Called for its effect: the later expectation of an empty list needs this PUT to be taken out
  // of it first.
  sent();

  // One byte past the bound, the smallest size that must fail.
  const json::Value over = rules_of_size(kMaxPayloadBytes + 1);
  struct Case {
    std::string name;
    EditorResult outcome;
    std::string code;
  };
  // The operations run while this vector is being built, so all of them have finished before the
  // loop looks at an outcome.
  const std::vector<Case> cases = {
      {"save over", run(editor_->save(std::string(kGame), 7, over)), "COMMON_PAYLOAD_TOO_LARGE"},
      {"validate over", run(editor_->validate(std::string(kGame), over, 1)), "COMMON_PAYLOAD_TOO_LARGE"},
      {"preview over", run(editor_->preview(std::string(kGame), over, 1, json::Value::object())), "COMMON_PAYLOAD_TOO_LARGE"},
      {"object rules", run(editor_->validate(std::string(kGame), json::Value::object(), 1)), "COMMON_VALIDATION_FAILED"},
      {"null rules", run(editor_->save(std::string(kGame), 7, json::Value())), "COMMON_VALIDATION_FAILED"},
      {"array event", run(editor_->preview(std::string(kGame), json::Value::array(), 1, json::Value::array())),
       "COMMON_VALIDATION_FAILED"},
      // The test event's size is tested before its type.
      {"large array event", run(editor_->test_event(std::string(kGame), over)), "COMMON_PAYLOAD_TOO_LARGE"},
      {"small array event", run(editor_->test_event(std::string(kGame), json::Value::array())), "COMMON_VALIDATION_FAILED"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.outcome.has_value()) << c.name;
    EXPECT_EQ(c.outcome.error().code, c.code) << c.name;
  }
  // Holds for all the cases above together: neither a wrong size nor a wrong type reached the
  // cloud.
  EXPECT_TRUE(sent().empty());

  cloud_.on("POST", game_path("/config/validate")).reply(200, R"({"valid":true,"document_bytes":2})");
  // An empty rule list is legal; its compact text is the two bytes of [].
  EditorResult empty = run(editor_->validate(std::string(kGame), json::Value::array(), 4));
  ASSERT_TRUE(empty.has_value());
  // The reply has no issues or warnings, so both come from the defaults, and seq is the caller's
  // 4.
  EXPECT_EQ(json::to_text(*empty), R"({"seq":4,"valid":true,"document_bytes":2,"issues":[],"warnings":[]})");
  EXPECT_EQ(sent(), std::vector<std::string>{"POST " + game_path("/config/validate")});
}

TEST_F(EditorTest, OpeningSendsFiveRequestsAtOnceAndPicksTheirMembers) {
  for (const std::string& path : {game_path(), game_path("/actions"), game_path("/config"), game_path("/templates"),
                                 std::string("/v1/flags/me")}) {
    // Five delays of 400 ms add up to 2000 ms in sequence but to about 400 ms side by side; the
    // limit of 1500 ms below tells the two apart.
    cloud_.on("GET", path).reply(200, "{}").delay_ms(400);
  }
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(run(editor_->open(std::string(kGame))).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));  // not one after another
  // Drops the timed opening's requests so that the list compared further down holds the next
  // opening alone.
  sent();
  script_open();

  EditorResult view = run(rules_editor_open(GameIdArgs{std::string(kGame)}, *editor_));
  ASSERT_TRUE(view.has_value()) << json::to_text(error_json(view.error()));
  // Comparing text and not parsed values also pins the order of the members.
  EXPECT_EQ(json::to_text(*view),
            R"({"game":{"game_id":"g","name":"Juego"},"actions":[{"key":"say"}],"config":{"rules":[]},)"
            R"("meta":{"config_version":3},"warnings":["w"],"templates":[{"id":"t1"}],)"
            R"("flags":{"rules_editor":true,"rule_test_event":false}})");
  std::vector<std::string> requests = sent();
  // Requests sent together may arrive in any order, so they are sorted before the comparison.
  std::sort(requests.begin(), requests.end());
  EXPECT_EQ(requests, (std::vector<std::string>{"GET /v1/flags/me", "GET " + game_path(), "GET " + game_path("/actions"),
                                                "GET " + game_path("/config"), "GET " + game_path("/templates")}));

  // Documents of the wrong shape give only defaults.
  cloud_.on("GET", game_path("/actions")).reply(200, R"({"items":{"key":"say"}})");
  // An array has no members to find, so config and meta turn null and warnings becomes [].
  cloud_.on("GET", game_path("/config")).reply(200, R"([1,2])");
  cloud_.on("GET", game_path("/templates")).reply(200, R"("text")");
  // Here flags exists but is an array, which leaves both flags false.
  cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":[true]})");
  EditorResult defaults = run(editor_->open(std::string(kGame)));
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(json::to_text(*defaults),
            R"({"game":{"game_id":"g","name":"Juego"},"actions":[],"config":null,"meta":null,"warnings":[],)"
            R"("templates":[],"flags":{"rules_editor":false,"rule_test_event":false}})");
}

TEST_F(EditorTest, AFailedOpeningReportsTheFirstFailureInRequestOrder) {
  script_open();
  // The last of the five to be checked fails while the other four succeed: a single failure is
  // enough to withhold the whole view.
  cloud_.on("GET", "/v1/flags/me").reply(503, cloud_error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  EditorResult flags_only = run(editor_->open(std::string(kGame)));
  ASSERT_FALSE(flags_only.has_value());
  EXPECT_EQ(flags_only.error().code, "COMMON_UPSTREAM_UNAVAILABLE");

  // The configuration fails quickly, the game slowly: the game's error is the one reported.
  cloud_.on("GET", game_path()).reply(404, cloud_error_body("GAME_NOT_FOUND")).delay_ms(150);
  cloud_.on("GET", game_path("/config")).reply(409, cloud_error_body("CONFIG_VERSION_CONFLICT"));
  EditorResult both = run(editor_->open(std::string(kGame)));
  ASSERT_FALSE(both.has_value());
  // Had the first arrival decided, this would be CONFIG_VERSION_CONFLICT, since the game's refusal
  // comes 150 ms later.
  EXPECT_EQ(both.error().code, "GAME_NOT_FOUND");
  EXPECT_EQ(both.error().i18n_key, "errors:GAME_NOT_FOUND");
}

TEST_F(EditorTest, CloudRefusalsCarryTheEditorMembersOfTheirDetails) {
  // The details mix good and bad members: a version and a list of issues to keep, and a string
  // under warnings that must give way to [].
  cloud_.on("PUT", game_path("/config"))
      .reply(409, cloud_error_body("CONFIG_VERSION_CONFLICT", {{"current_config_version", 12}, {"issues", {{{"path", "/0"}}}},
                                                         {"warnings", "not a list"}}));
  EditorResult conflict = run(editor_->save(std::string(kGame), 11, json::Value::array()));
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(json::to_text(error_json(conflict.error())),
            R"({"code":"CONFIG_VERSION_CONFLICT","i18n_key":"errors:CONFIG_VERSION_CONFLICT","retry_after_ms":null,)"
            R"("issues":[{"path":"/0"}],"warnings":[],"current_config_version":12})");

  struct Case {
    std::string name;
    unsigned status;
    std::string body;
    std::string code;
  };
  // The first case has no body at all. The second has a code that converts to COMMON_INTERNAL, yet
  // its details are still read. The third keeps its code but holds a version that cannot be used.
  const std::vector<Case> cases = {
      {"204", 204, "", "COMMON_INTERNAL"},
      {"unknown code", 422, cloud_error_body("SOMETHING_NEW", {{"current_config_version", 3}}), "COMMON_INTERNAL"},
      {"negative version", 422, cloud_error_body("CONFIG_INVALID", {{"current_config_version", -1}}), "CONFIG_INVALID"},
  };
  for (const Case& c : cases) {
    cloud_.on("PUT", game_path("/config")).reply(c.status, c.body);
    EditorResult outcome = run(editor_->save(std::string(kGame), 1, json::Value::array()));
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error().code, c.code) << c.name;
    // Only the unknown code carries a usable version, 3; an empty body has no details and -1 is
    // refused as negative.
    EXPECT_EQ(outcome.error().current_config_version, c.name == "unknown code" ? std::optional<std::uint64_t>(3) : std::nullopt)
        << c.name;
  }

  // A closed port is a network failure.
  cloud_.on("POST", game_path("/config/reset")).reply(200, "{}").cut_after(0);
  EditorResult network = run(editor_->reset(std::string(kGame), 1));
  ASSERT_FALSE(network.has_value());
  // The connection ends before an answer, so the code comes from the conversion alone, with no
  // details to read.
  EXPECT_EQ(network.error().code, "NETWORK");
}

TEST_F(EditorTest, SaveLogsItsFieldsAndResetLogsNothing) {
  // The version sits beside config and meta: the log line takes it from there, while the view
  // returned to the caller leaves it out.
  cloud_.on("PUT", game_path("/config")).reply(200, R"({"config":{"rules":[1,2]},"meta":{"m":1},"config_version":9})");
  cloud_.on("POST", game_path("/config/reset")).reply(200, R"({"config":null,"config_version":10})");
  EditorResult saved = run(rules_save(SaveArgs{std::string(kGame), 8, parse(R"([{"a":1},{"b":2}])")}, *editor_));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(json::to_text(*saved), R"({"config":{"rules":[1,2]},"meta":{"m":1},"warnings":[]})");
  const auto lines = log_.sink().events_with_key("rules.save");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Info);
  EXPECT_EQ(lines[0].text("game_id"), kGame);
  // 9 is the version from the answer; the 8 that was sent would mean the wrong one is logged.
  EXPECT_EQ(lines[0].field("config_version"), log::FieldValue(std::uint64_t{9}));
  // Counts the two rules that were submitted.
  EXPECT_EQ(lines[0].field("rules_count"), log::FieldValue(std::uint64_t{2}));

  EditorResult reset = run(editor_->reset(std::string(kGame), 9));
  ASSERT_TRUE(reset.has_value());
  // Config was sent as null and meta was not sent at all; the caller cannot tell the two apart.
  EXPECT_EQ(json::to_text(*reset), R"({"config":null,"meta":null,"warnings":[]})");
  // Still 1 from the save, so the reset added no line under that key.
  EXPECT_EQ(log_.count("rules.save"), 1u);
  // The reset's body holds the expected version and nothing else.
  EXPECT_EQ(parse(cloud_.requests().back().body), (json::Value{{"expected_config_version", 9}}));
}

TEST_F(EditorTest, AnswersFillTheirDefaults) {
  // Lacks the verdict and the warnings, and gives a negative size that must not reach the unsigned
  // field.
  cloud_.on("POST", game_path("/config/validate")).reply(200, R"({"issues":[{"code":"x"}],"document_bytes":-3})");
  // The catalog version is a number where a string is read, and the region is missing.
  cloud_.on("GET", "/v1/gifts?region=all").reply(200, R"({"catalog_version":7,"items":[{"gift_id":5}]})");
  cloud_.on("POST", game_path("/test-event")).reply(200, R"({"delivered":true})");
  cloud_.on("POST", game_path("/preview")).reply(200, R"([{"action":"say"}])");

  EditorResult validation = run(editor_->validate(std::string(kGame), json::Value::array(), 5));
  ASSERT_TRUE(validation.has_value());
  // The absent verdict became false and -3 became 0, while the issue passed through untouched.
  EXPECT_EQ(json::to_text(*validation), R"({"seq":5,"valid":false,"document_bytes":0,"issues":[{"code":"x"}],"warnings":[]})");
  EditorResult gifts = run(rules_gifts(*editor_));
  ASSERT_TRUE(gifts.has_value());
  EXPECT_EQ(json::to_text(*gifts), R"({"catalog_version":"","items":[{"gift_id":5}],"user_region":null})");
  EditorResult test = run(editor_->test_event(std::string(kGame), parse(R"({"type":"gift"})")));
  ASSERT_TRUE(test.has_value());
  EXPECT_EQ(json::to_text(*test), R"({"response":{"delivered":true}})");
  EditorResult preview = run(editor_->preview(std::string(kGame), json::Value::array(), 6, parse(R"({"type":"like"})")));
  ASSERT_TRUE(preview.has_value());
  // The preview's answer is an array and is wrapped as it is; no member of it is picked.
  EXPECT_EQ(json::to_text(*preview), R"({"seq":6,"response":[{"action":"say"}]})");
  // The preview was the last request sent, so back() is its body, with both the rules and the
  // event in it.
  EXPECT_EQ(parse(cloud_.requests().back().body), parse(R"({"rules":[],"event":{"type":"like"}})"));
}

TEST_F(EditorTest, ANewerValidationSupersedesTheRunningOne) {
  // Two replies for one path, used in turn: the first request waits 5 seconds, the second is
  // answered at once.
  cloud_.on("POST", game_path("/config/validate")).reply(200, R"({"valid":false})").delay_ms(5000).reply(200, R"({"valid":true})");
  const auto started = std::chrono::steady_clock::now();
  // Started as its own task, because running it to the end here would wait out the slow reply.
  std::future<EditorResult> first = start(editor_->validate(std::string(kGame), json::Value::array(), 1));
  // The first request must have reached the cloud before the second call, or the second might draw
  // the slow reply.
  ASSERT_TRUE(cloud_.wait_for_requests(1));
  EditorResult second = run(editor_->validate(std::string(kGame), json::Value::array(), 2));
  EditorResult loser = first.get();
  // 4 seconds lies below the 5-second delay, so passing means that the first caller was released
  // early.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));  // the first answer was not awaited

  ASSERT_TRUE(second.has_value());
  // The newer call's own number comes back, not that of the one it replaced.
  EXPECT_EQ((*second)["seq"], 2);
  EXPECT_EQ((*second)["valid"], true);
  ASSERT_FALSE(loser.has_value());
  // The key is empty here, unlike the other errors, whose key is built from the code.
  EXPECT_EQ(json::to_text(error_json(loser.error())),
            R"({"code":"SUPERSEDED","i18n_key":"","retry_after_ms":null,"issues":[],"warnings":[],"current_config_version":null})");

  // A validation that has answered is superseded by nothing.
  EditorResult third = run(editor_->validate(std::string(kGame), json::Value::array(), 3));
  ASSERT_TRUE(third.has_value());
  // The slot still refers to the finished second task at this point, and replacing it does no harm
  // to the third.
  EXPECT_EQ((*third)["seq"], 3);
}

TEST_F(EditorTest, ValidationAndPreviewSlotsAreIndependent) {
  // Both replies are held back for 200 ms so that the two tasks overlap; quick answers would prove
  // nothing about the slots.
  cloud_.on("POST", game_path("/config/validate")).reply(200, R"({"valid":true})").delay_ms(200);
  cloud_.on("POST", game_path("/preview")).reply(200, R"({"ok":1})").delay_ms(200);
  std::future<EditorResult> validation = start(editor_->validate(std::string(kGame), json::Value::array(), 1));
  std::future<EditorResult> preview = start(editor_->preview(std::string(kGame), json::Value::array(), 2, json::Value::object()));
  // Two requests at the cloud mean that both tasks have been started through their slots.
  ASSERT_TRUE(cloud_.wait_for_requests(2));
  // A preview refused for its event touches no slot.
  EditorResult refused = run(editor_->preview(std::string(kGame), json::Value::array(), 3, json::Value("gift")));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "COMMON_VALIDATION_FAILED");

  EditorResult v = validation.get();
  EditorResult p = preview.get();
  // With one shared slot, the preview would have aborted this validation and its caller would hold
  // SUPERSEDED.
  ASSERT_TRUE(v.has_value());
  ASSERT_TRUE(p.has_value());
  // The preview numbered 2 still answers, although the refused call numbered 3 came after it.
  EXPECT_EQ(json::to_text(*p), R"({"seq":2,"response":{"ok":1}})");
}

TEST_F(EditorTest, WithoutASessionNothingIsSent) {
  // Undoes the sign-in from the fixture's set-up, leaving no token for the request.
  run(tokens_->clear(std::nullopt));
  EditorResult outcome = run(editor_->gifts());
  ASSERT_FALSE(outcome.has_value());
  // Gifts takes no arguments to check, so this error comes from the token step and passes through
  // the usual conversion.
  EXPECT_EQ(outcome.error().code, "AUTH_TOKEN_INVALID");
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace editor_service_test
}  // namespace qv::app::rules
