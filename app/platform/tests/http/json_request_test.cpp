// Tests of get_json and send_json against the fake cloud over real sockets: how answers are read,
// the headers sent, what the observer and the update-required listener are told, time-outs, the
// long pool, network failures and aborting a call.
#include "platform/http/json_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>

#include "cloud_fixture.hpp"
#include "platform/ui_language.hpp"
#include "qv/async/thread.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::platform::http::testing {
namespace json_request_test {
namespace {

using namespace std::chrono_literals;

// Sends requests through get_json and send_json over real sockets and checks each call from
// several sides: the answer returned, the request the cloud recorded, the report to the observer
// and the event in the log. An answer is a record, an empty success or an ApiError, and the api,
// record and kEmpty helpers build those three. Later tests turn to state held by the client,
// namely its listener, observer, pools and reused connection, and to calls that time out, find no
// server or are aborted midway.
ApiError api(std::uint16_t status, std::string code, const char* details = "null",
             std::optional<std::uint64_t> retry_after_ms = std::nullopt) {
  return {ApiError::Api{status, std::move(code), json::read_text<json::Value>(details).value(), retry_after_ms}};
}

// JsonAnswer is an expected around an optional, so the optional is spelled out here. A success
// without a record, as in kEmpty, is thus a different thing from an error.
JsonAnswer<Thing> record(std::string name, std::uint32_t count) {
  return std::optional<Thing>(Thing{std::move(name), count});
}
const JsonAnswer<Thing> kEmpty = std::optional<Thing>();

TEST_F(CloudTest, AnswersAreReadReportedAndLoggedByStatusAndBody) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    JsonAnswer<Thing> expected;
    const char* log_key;
  };
  // An empty body and a blank one differ: "" with 200 is a success without a record, while three
  // spaces are read as JSON and fail. A 200 that does not fit Thing becomes an error that keeps
  // status 200 with COMMON_INTERNAL; a count of -1 fails because the field is unsigned. The 5xx
  // cases are logged as http.request_failed, yet the 503 still returns the code from its envelope.
  const Case cases[] = {
      {"record", 200, R"({"name":"a","count":2})", record("a", 2), "http.request_ok"},
      {"unknown keys skipped, white space around", 201, " {\"count\":3,\"extra\":[1],\"name\":\"b\"}\n", record("b", 3),
       "http.request_ok"},
      {"empty 200", 200, "", kEmpty, "http.request_ok"},
      {"204", 204, "", kEmpty, "http.request_ok"},
      {"white space only", 200, "   ", std::unexpected(api(200, "COMMON_INTERNAL")), "http.api_error"},
      {"trailing characters", 200, R"({"name":"a","count":2} x)", std::unexpected(api(200, "COMMON_INTERNAL")),
       "http.api_error"},
      {"missing field", 200, R"({"name":"a"})", std::unexpected(api(200, "COMMON_INTERNAL")), "http.api_error"},
      {"repeated key", 200, R"({"name":"a","name":"b","count":1})", std::unexpected(api(200, "COMMON_INTERNAL")),
       "http.api_error"},
      {"wrong type", 200, R"({"name":"a","count":-1})", std::unexpected(api(200, "COMMON_INTERNAL")), "http.api_error"},
      {"envelope with details and retry", 429,
       R"({"error":{"code":"RATE_LIMITED","details":{"reason":"burst"},"retry_after_ms":1500}})",
       std::unexpected(api(429, "RATE_LIMITED", R"({"reason":"burst"})", 1500)), "http.api_error"},
      {"not found", 404, R"({"error":{"code":"COMMON_NOT_FOUND"}})", std::unexpected(api(404, "COMMON_NOT_FOUND")),
       "http.api_error"},
      {"unreadable envelope", 400, R"({"error":{"code":7}})", std::unexpected(api(400, "COMMON_INTERNAL")),
       "http.api_error"},
      {"non-JSON 5xx", 502, "<html>Bad gateway</html>", std::unexpected(api(502, "COMMON_INTERNAL")),
       "http.request_failed"},
      {"503", 503, R"({"error":{"code":"COMMON_UPSTREAM_UNAVAILABLE"}})",
       std::unexpected(api(503, "COMMON_UPSTREAM_UNAVAILABLE")), "http.request_failed"},
  };
  int index = 0;
  for (const Case& c : cases) {
    log::ScopedCapture case_capture;
    // Each case has its own path, so the answers registered for earlier cases cannot be served to
    // it.
    const std::string path = "/v1/case/" + std::to_string(index++);
    cloud.on("GET", path).reply(c.status, c.body);

    EXPECT_EQ(run(get_json<Thing>(client, Method::Get, path, std::nullopt)), c.expected) << c.name;

    // The line is drawn at 500. A 429, or a 200 that cannot be read, still reports success because
    // the cloud was reached; a 502 gives "failure: http 502".
    const std::vector<std::string> expected_reports = {c.status >= 500 ? "failure: http " + std::to_string(c.status)
                                                                       : std::string("success")};
    EXPECT_EQ(observer->take(), expected_reports) << c.name;
    const std::vector<log::CapturedEvent> events = case_capture.sink().events_with_key(c.log_key);
    ASSERT_EQ(events.size(), 1u) << c.name;
    // Counts events under every key, so a call that logged its outcome twice, under two keys,
    // fails here.
    EXPECT_EQ(case_capture.events().size(), 1u) << c.name;
    EXPECT_EQ(events[0].text("method"), "GET") << c.name;
    EXPECT_EQ(events[0].text("path"), path) << c.name;
    EXPECT_EQ(events[0].text("request_id").size(), text::Uuid::kTextLength) << c.name;
    // Cases with this key all expect an error, which makes reading c.expected.error() below valid.
    if (std::string_view(c.log_key) == "http.api_error") {
      EXPECT_EQ(number_field(events[0], "status"), c.status) << c.name;
      EXPECT_EQ(events[0].text("code"), std::get<ApiError::Api>(c.expected.error().value).code) << c.name;
    }
    if (std::string_view(c.log_key) == "http.request_failed") {
      EXPECT_EQ(events[0].text("error"), c.expected.error().debug()) << c.name;
    }
  }
}

TEST_F(CloudTest, HeadersMethodTargetAndBody) {
  // The client already exists when the language is set, and the first request goes out with "en"
  // and the second with "es". The language must therefore be read for each request, not kept from
  // the client's creation.
  ASSERT_TRUE(set_ui_language("en"));
  cloud.on("POST", "/v1/things").reply(201, R"({"name":"a","count":1})");
  // The query is part of the target but not of the path registered above; the cloud matches
  // without it and records it.
  EXPECT_EQ(run(send_json<Thing>(client, Method::Post, "/v1/things?dry_run=true", std::string("tok-1"),
                                 NewThing{"a", std::nullopt, 1})),
            record("a", 1));
  ASSERT_TRUE(set_ui_language("es"));
  cloud.on("DELETE", "/v1/things/7").reply(204);
  EXPECT_EQ(run(get_json<Thing>(client, Method::Delete, "/v1/things/7", std::nullopt)), kEmpty);
  cloud.on("POST", "/v1/things/7/touch").reply(200, "");
  EXPECT_EQ(run(get_json<Thing>(client, Method::Post, "/v1/things/7/touch", std::string("tok-1"))), kEmpty);

  const std::vector<qv::testing::RecordedRequest> seen = cloud.requests();
  ASSERT_EQ(seen.size(), 3u);
  const qv::testing::RecordedRequest& sent = seen[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/things?dry_run=true");
  // The absent note goes out as null, and the keys keep the order of the shape, not the
  // alphabetical one.
  EXPECT_EQ(sent.body, R"({"name":"a","note":null,"count":1})");
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_EQ(sent.header("Accept-Language"), "en");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("User-Agent"), "Quorvane-Agent/0.1.44153");
  // An Expect header would ask the server for a go-ahead before the body is sent, so none may
  // appear.
  EXPECT_EQ(sent.header("Expect"), std::nullopt);
  const std::optional<std::string> id = sent.header("X-Request-Id");
  ASSERT_TRUE(id.has_value());
  const auto parsed = text::Uuid::parse_canonical(*id);
  ASSERT_TRUE(parsed.has_value()) << *id;
  EXPECT_EQ(parsed->version(), 4u);
  const std::vector<log::CapturedEvent> ok = capture.sink().events_with_key("http.request_ok");
  ASSERT_EQ(ok.size(), 3u);
  EXPECT_EQ(ok[0].text("request_id"), *id);
  EXPECT_EQ(ok[0].text("method"), "POST");
  EXPECT_EQ(ok[0].text("path"), "/v1/things?dry_run=true");

  // Our headers keep their order among whatever the HTTP library adds.
  std::vector<std::string> ours;
  // Picks these five names out of what arrived and keeps their order, so headers added in between
  // do no harm. The lookup is case-sensitive, so the names must also arrive spelled exactly like
  // this.
  const std::set<std::string> wanted = {"X-Request-Id", "Accept", "Accept-Language", "Authorization", "Content-Type"};
  for (const auto& [name, value] : sent.headers) {
    if (wanted.contains(name)) ours.push_back(name);
  }
  EXPECT_EQ(ours,
            (std::vector<std::string>{"X-Request-Id", "Accept", "Accept-Language", "Authorization", "Content-Type"}));

  const qv::testing::RecordedRequest& deleted = seen[1];
  EXPECT_EQ(deleted.method, "DELETE");
  EXPECT_EQ(deleted.header("Authorization"), std::nullopt);
  // A call without a body must not claim a content type, and without a token it has no
  // Authorization header either.
  EXPECT_EQ(deleted.header("Content-Type"), std::nullopt);
  EXPECT_EQ(deleted.header("Accept-Language"), "es");
  EXPECT_TRUE(deleted.body.empty());

  const qv::testing::RecordedRequest& touched = seen[2];
  EXPECT_EQ(touched.method, "POST");
  // A POST without a body still states its length, as an explicit zero.
  EXPECT_EQ(touched.header("Content-Length"), "0");
  EXPECT_EQ(touched.header("Content-Type"), std::nullopt);
  EXPECT_TRUE(touched.body.empty());
}

TEST_F(CloudTest, EveryCallHasItsOwnRequestIdAndConnectionsAreReused) {
  cloud.on("GET", "/healthz").reply(200, R"({"ok":true})");
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(run(get_json<json::Value>(client, Method::Get, "/healthz", std::nullopt)).has_value());
  }
  const std::vector<qv::testing::RecordedRequest> seen = cloud.requests();
  ASSERT_EQ(seen.size(), 5u);
  std::set<std::string> ids;
  for (const qv::testing::RecordedRequest& request : seen) {
    // Requests without the header would all add the same empty string, so two or more of them
    // would bring the set below five.
    ids.insert(request.header("X-Request-Id").value_or(""));
    // The calls run one after another, so a single connection can serve all five; a new one for
    // any call would show as a different number.
    EXPECT_EQ(request.connection, seen[0].connection);
  }
  EXPECT_EQ(ids.size(), 5u);
}

TEST_F(CloudTest, UpgradeRequiredReachesTheListenerBeforeTheCallReturns) {
  const std::string body = R"({"error":{"code":"AGENT_UPDATE_REQUIRED","details":{"min_supported_version":"0.2.0"}}})";
  cloud.on("GET", "/v1/agent/state").reply(426, body);
  cloud.on("PUT", "/v1/account/preferences").reply(426, body);

  std::atomic<int> calls{0};
  std::string seen_body;
  std::string seen_thread;
  // The bytes arrive as a view, so they are copied into seen_body for the check after the call.
  client.set_update_required_listener([&](std::string_view bytes) {
    seen_body = bytes;
    seen_thread = async::current_thread_name();
    ++calls;
  });
  // Takes the count inside the coroutine, right after the await. Reading it after run() returns
  // would also let through a listener that was called a little too late.
  const auto call_and_count = [&]() -> boost::asio::awaitable<std::pair<JsonAnswer<json::Value>, int>> {
    JsonAnswer<json::Value> answer = co_await get_json<json::Value>(client, Method::Get, "/v1/agent/state", "tok");
    co_return std::pair{std::move(answer), calls.load()};
  };
  const auto [answer, calls_at_return] = run(call_and_count());
  EXPECT_EQ(calls_at_return, 1);
  EXPECT_EQ(seen_body, body);
  EXPECT_EQ(seen_thread, "rt-worker");  // the requesting task, not the transfer's blocking thread
  EXPECT_EQ(answer, std::unexpected(api(426, "AGENT_UPDATE_REQUIRED", R"({"min_supported_version":"0.2.0"})")));
  // A 426 counts as a success for the observer, because the cloud was reached and gave an answer.
  EXPECT_EQ(observer->take(), std::vector<std::string>{"success"});

  EXPECT_FALSE(
      run(send_json<json::Value>(client, Method::Put, "/v1/account/preferences", "tok", json::Value::object())));
  EXPECT_EQ(calls.load(), 2);

  std::atomic<int> replacement_calls{0};
  // A new listener takes the place of the old one, and an empty function removes it. Two more 426
  // answers follow: the first raises replacement_calls to 1, the second reaches nobody, and calls
  // stays at 2. The call still returns its error when no listener is set.
  client.set_update_required_listener([&](std::string_view) { ++replacement_calls; });
  EXPECT_FALSE(run(get_json<json::Value>(client, Method::Get, "/v1/agent/state", "tok")));
  client.set_update_required_listener({});
  EXPECT_FALSE(run(get_json<json::Value>(client, Method::Get, "/v1/agent/state", "tok")));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(replacement_calls.load(), 1);
}

TEST_F(CloudTest, ObserverCanBeReplacedAndRemoved) {
  cloud.on("GET", "/healthz").reply(200, "{}");
  auto second = std::make_shared<RecordingObserver>();
  client.set_connectivity_observer(second);
  EXPECT_TRUE(run(get_json<json::Value>(client, Method::Get, "/healthz", std::nullopt)));
  // Null removes the observer. Of the two calls the first is reported to second and the other to
  // nobody, while the fixture's own observer, replaced before either, hears nothing.
  client.set_connectivity_observer(nullptr);
  EXPECT_TRUE(run(get_json<json::Value>(client, Method::Get, "/healthz", std::nullopt)));
  EXPECT_TRUE(observer->take().empty());
  EXPECT_EQ(second->take(), std::vector<std::string>{"success"});
}

TEST_F(CloudTest, ConnectionRefusedIsANetworkError) {
  std::string closed_url;
  {
    qv::testing::FakeCloud gone;
    closed_url = gone.base_url();
  }
  ApiClient unreachable = make_client({}, closed_url);
  const JsonAnswer<Thing> answer = run(get_json<Thing>(unreachable, Method::Get, "/healthz", std::nullopt));
  ASSERT_FALSE(answer.has_value());
  ASSERT_NE(answer.error().network_failure(), nullptr);
  // The wording of the failure is not fixed here. It is taken from the answer, and the observer
  // and the log must then repeat exactly that text.
  const std::string text = std::get<ApiError::Network>(answer.error().value).text;
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(observer->take(), std::vector<std::string>{"failure: " + text});
  const log::CapturedEvent event = logged("http.request_failed");
  EXPECT_EQ(event.text("error"), "Network(" + text + ")");
  EXPECT_EQ(event.text("path"), "/healthz");
}

TEST_F(CloudTest, TimeOutsFireAndTheLongPoolServesLongTransfers) {
  // The answer's delay of 800 ms lies between the second limits of the two pools, 250 and 10'000.
  // The plain call must therefore give up with a network failure, while the one marked
  // long_transfer waits and gets the record. Moving the delay outside that range would make the
  // two calls end alike.
  ApiClient quick = make_client({.main_pool = {1'000, 250}, .long_pool = {1'000, 10'000}});
  cloud.on("GET", "/v1/slow").reply(200, R"({"name":"late","count":1})").delay_ms(800);

  const JsonAnswer<Thing> timed_out = run(get_json<Thing>(quick, Method::Get, "/v1/slow", std::nullopt));
  ASSERT_FALSE(timed_out.has_value());
  ASSERT_NE(timed_out.error().network_failure(), nullptr);
  EXPECT_EQ(observer->take().size(), 1u);

  EXPECT_EQ(run(get_json<Thing>(quick, Method::Get, "/v1/slow", std::nullopt, {.long_transfer = true})),
            record("late", 1));
  EXPECT_EQ(observer->take(), std::vector<std::string>{"success"});
}

TEST_F(CloudTest, AbortingTheCallingTaskStopsTheTransfer) {
  cloud.on("GET", "/v1/poll").reply(200, "{}").delay_ms(20'000);
  // The client is a parameter and not a capture: the closure is a temporary that is gone after
  // this statement, whereas parameters live on in the coroutine's frame.
  const async::TaskHandle task = runtime.spawn([](ApiClient c) -> boost::asio::awaitable<void> {
    static_cast<void>(co_await get_json<json::Value>(c, Method::Get, "/v1/poll", std::nullopt));
  }(client));
  // Waits until the cloud has the request. Aborted any earlier, the task might stop before there
  // was a transfer to break off.
  ASSERT_TRUE(cloud.wait_for_requests(1));

  const auto start = std::chrono::steady_clock::now();
  task.abort();
  task.wait();
  // The answer is due after 20 seconds, so finishing within 5 shows that the abort ended the wait
  // and not the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // An aborted call says nothing about whether the cloud can be reached, so neither a success nor
  // a failure may be reported or logged. These checks come after wait(), when the task has ended.
  EXPECT_TRUE(observer->take().empty());
  EXPECT_EQ(capture.count("http.request_failed"), 0u);
  EXPECT_EQ(capture.count("http.request_ok"), 0u);
}

}  // namespace
}  // namespace json_request_test
}  // namespace qv::app::platform::http::testing
