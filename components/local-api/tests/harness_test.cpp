// Tests of the harness page's language: the query's when it is one of the ten, else the UI
// language as the application last set it, else Spanish.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qv/async/test_loop.hpp"
#include "qv/local_api/harness.hpp"
#include "route_fixture.hpp"

namespace qv::local_api {
namespace harness_test {
namespace {

TEST(HarnessPage, FollowsTheUiLanguageAsItIsWhenThePageIsAskedFor) {
  LocalApiOptions options = testing::stand_in_options();
  options.language = "es";
  options.harness_files = std::make_shared<const AssetFiles>(AssetFiles{{"index.html", R"(<html lang="{{lang}}">)"}});
  LocalApiState state(std::move(options), {}, {});
  const Handler page = harness_page_handler(state);
  async::testing::Loop loop;

  struct Case {
    const char* ui_language;  // set before the request; null leaves the start value
    const char* query;
    const char* page;
  };
  const Case cases[] = {
      {nullptr, "", R"(<html lang="es">)"},
      {"en", "", R"(<html lang="en">)"},
      {"en", "lang=fr", R"(<html lang="fr">)"},
      {"en", "lang=nl", R"(<html lang="en">)"},
      {"de", "other=1", R"(<html lang="de">)"},
      {"", "", R"(<html lang="es">)"},
  };
  for (const Case& c : cases) {
    if (c.ui_language != nullptr) state.set_language(c.ui_language);
    Request request{"GET", "/harness", "/harness", c.query, {}, ""};
    const Response answer = loop.finish(page(request, {}));
    EXPECT_EQ(answer.status, 200) << c.query;
    EXPECT_EQ(answer.body, c.page) << (c.ui_language == nullptr ? "start" : c.ui_language) << " ?" << c.query;
  }
}

}  // namespace
}  // namespace harness_test
}  // namespace qv::local_api
