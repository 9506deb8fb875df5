// Tests of the feature flags: the fetch against the fake cloud, the strict reading of the answer
// and the lookup by name.
#include "platform/cloud/flags.hpp"

#include <gtest/gtest.h>

#include "binding_table.hpp"

namespace qv::app::platform::cloud::testing {
namespace flags_test {
namespace {

// The transparent comparator std::less<> is part of the map type, letting a lookup use a string
// view without building a std::string first.
FlagsResponse flags(std::map<std::string, bool, std::less<>> values) { return FlagsResponse{std::move(values)}; }

TEST_F(BindingTest, FetchFlags) {
  // Repetition is treated differently at the two levels: inside flags the names are map entries
  // and the later value wins, so false then true gives true, but a second flags key fails the
  // whole answer. A missing flags key means no flags, while null is refused. One value that is not
  // a JSON boolean fails everything; neither 1 nor "yes" is converted.
  check(Binding<FlagsResponse>{
      "GET",
      "/v1/flags/me",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_flags(c, t); },
      {
          {"no key: no flags", 200, "{}", ok(FlagsResponse{})},
          {"empty flags", 200, R"({"flags":{}})", ok(FlagsResponse{})},
          {"other keys ignored, unknown names kept", 200,
           R"({"flags":{"observer_mode":true,"other":false},"version":3})",
           ok(flags({{"observer_mode", true}, {"other", false}}))},
          {"a name given twice keeps its later value", 200, R"({"flags":{"rules_editor":false,"rules_editor":true}})",
           ok(flags({{"rules_editor", true}}))},
          unreadable<FlagsResponse>("a text value", R"({"flags":{"roblox_bridge":"yes"}})"),
          unreadable<FlagsResponse>("a null value", R"({"flags":{"roblox_bridge":null}})"),
          unreadable<FlagsResponse>("a number value", R"({"flags":{"roblox_bridge":1}})"),
          unreadable<FlagsResponse>("flags null", R"({"flags":null})"),
          unreadable<FlagsResponse>("flags repeated", R"({"flags":{},"flags":{"a":true}})"),
          unreadable<FlagsResponse>("flags as a list", R"({"flags":["observer_mode"]})"),
      }});
}

TEST(FlagsResponse, LookupByExactName) {
  // One flag on and one off, so that find() can show its three outcomes: true, false and nullopt
  // for a name the cloud did not send. enabled() folds the last two into false, so code that must
  // tell "off" from "unknown" needs find().
  const FlagsResponse got = flags({{"observer_mode", true}, {"tiktok_relink", false}});
  EXPECT_EQ(got.find(flag::kObserverMode), true);
  EXPECT_EQ(got.find(flag::kTiktokRelink), false);
  EXPECT_EQ(got.find(flag::kAgentAutoUpdate), std::nullopt);  // unknown stays unknown
  EXPECT_EQ(got.find("Observer_mode"), std::nullopt);
  EXPECT_TRUE(got.enabled(flag::kObserverMode));
  EXPECT_FALSE(got.enabled(flag::kTiktokRelink));
  EXPECT_FALSE(got.enabled(flag::kRobloxBridge));  // missing reads as false
  EXPECT_FALSE(FlagsResponse{}.enabled(flag::kObserverMode));
}

}  // namespace
}  // namespace flags_test
}  // namespace qv::app::platform::cloud::testing
