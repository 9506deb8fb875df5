// Tests of deep links: the validation table, dispatch and the pending route.
#include "shell/deeplink/deep_link.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/log/capture_sink.hpp"
#include "shell/commands/deeplink_take_pending.hpp"
#include "shell/deeplink/dispatch.hpp"

namespace qv::app::shell {
namespace deep_link_test {
namespace {

// Checks deep links from the single URL up to the event payload that carries a list of them. The
// table pins what check_deep_link accepts and which rejection it gives; the dispatch tests then
// use RecordingTargets to see the refresh, show and emit calls, and PendingDeepLink to see which
// route is kept for a later take.
struct Case {
  std::string url;
  std::expected<Route, DeepLinkRejection> expected;
};

TEST(DeepLink, ValidationTable) {
  using enum DeepLinkRejection;
  // The scheme ignores case, the target does not, and one trailing slash is allowed. The last
  // three rows mark the length limit: the scheme and its separator take 11 characters, so 53 more
  // give 64, which is still read as a target. One more gives 65 and TooLong, although the question
  // mark alone would give Extra, so length is judged first.
  const std::vector<Case> cases = {
      {"quorvane://inicio", Route::Inicio},
      {"QUORVANE://inicio", Route::Inicio},
      {"QuOrVaNe://cuenta", Route::Cuenta},
      {"quorvane://cuenta/", Route::Cuenta},
      {"quorvane://cuenta//", std::unexpected(Extra)},
      {"quorvane://Inicio", std::unexpected(Target)},
      {"quorvane://", std::unexpected(Target)},
      {"quorvane:///", std::unexpected(Target)},
      {"quorvane://inicio?x=1", std::unexpected(Extra)},
      {"quorvane://inicio#top", std::unexpected(Extra)},
      {"quorvane://user@inicio", std::unexpected(Extra)},
      {"quorvane://inicio:80", std::unexpected(Extra)},
      {"quorvane://ajustes", std::unexpected(Target)},
      {"quorvane:/inicio", std::unexpected(Scheme)},
      {"quorvan", std::unexpected(Scheme)},
      {"https://inicio", std::unexpected(Scheme)},
      {"quorvane://" + std::string(53, 'a'), std::unexpected(Target)},
      {"quorvane://" + std::string(53, 'a') + "?", std::unexpected(TooLong)},
      {"quorvane://inicio" + std::string(48, '?'), std::unexpected(TooLong)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_deep_link(c.url), c.expected) << c.url;
  }
  EXPECT_EQ(rejection_reason(TooLong), "too_long");
  EXPECT_EQ(rejection_reason(Extra), "extra");
}

class RecordingTargets final : public DeepLinkTargets {
 public:
  std::vector<std::string> calls;
  bool emit_fails = false;

  void start_account_refresh(Route route) override { calls.push_back("refresh " + std::string(route_name(route))); }
  void show_main_window() override { calls.emplace_back("show"); }
  std::expected<void, std::string> emit_navigate(std::string_view payload_json) override {
    // Recorded before the failure, so a failed emit still counts as attempted.
    calls.push_back("emit " + std::string(payload_json));
    if (emit_fails) return std::unexpected(std::string("no window"));
    return {};
  }
};

TEST(DeepLink, EachUrlOfAListIsHandledInOrderAndRejectionsAreLogged) {
  log::ScopedCapture logs;
  PendingDeepLink pending;
  RecordingTargets targets;
  const std::vector<std::string> urls = {"quorvane://inicio", "quorvane://nada", "quorvane://cuenta/"};
  // The middle link is unknown: it must leave no call behind and must not stop the one after it.
  dispatch_deep_links(urls, pending, targets);
  EXPECT_EQ(targets.calls, (std::vector<std::string>{"refresh inicio", "show", R"(emit {"target":"inicio"})",
                                                     "refresh cuenta", "show", R"(emit {"target":"cuenta"})"}));
  const auto rejected = logs.sink().events_with_key("deeplink.rejected");
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].text("reason"), "target");
  // Two of the three links were accepted.
  EXPECT_EQ(logs.count("deeplink.opened"), 2u);

  EXPECT_EQ(deeplink_take_pending(pending).value(), json::Value("cuenta")) << "the later link replaced the first";
  // Taking empties the slot, so a second take answers with JSON null.
  EXPECT_EQ(deeplink_take_pending(pending).value(), json::Value());
}

TEST(DeepLink, AFailedEmitIsLoggedAndTheRouteStaysPending) {
  log::ScopedCapture logs;
  PendingDeepLink pending;
  RecordingTargets targets;
  targets.emit_fails = true;
  // The event payload is the JSON text of an array of URLs.
  on_deep_link_event(R"(["quorvane://inicio"])", pending, targets);
  EXPECT_EQ(logs.count("deeplink.emit_failed"), 1u);
  // The route was stored despite the failed emit, so it can still be fetched by a take.
  EXPECT_EQ(deeplink_take_pending(pending).value(), json::Value("inicio"));
}

TEST(DeepLink, AnUnreadablePayloadIsIgnored) {
  log::ScopedCapture logs;
  PendingDeepLink pending;
  RecordingTargets targets;
  // In turn: broken JSON, a string outside an array, an array holding a number, and an object.
  for (const char* payload : {"{", R"("quorvane://inicio")", R"([1])", R"({"url":"quorvane://inicio"})"}) {
    on_deep_link_event(payload, pending, targets);
  }
  EXPECT_TRUE(targets.calls.empty());
  // Such payloads are dropped without a log entry, unlike a readable link that is rejected.
  EXPECT_TRUE(logs.events().empty());
}

}  // namespace
}  // namespace deep_link_test
}  // namespace qv::app::shell
