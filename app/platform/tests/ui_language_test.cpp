// Tests of the process-wide UI language and the list of language codes.
#include "platform/ui_language.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qv::app::platform {
namespace ui_language_test {
namespace {

TEST(SupportedLanguages, HoldsTheTenCatalogueCodesInOrder) {
  const std::vector<std::string_view> expected = {"es", "en", "pt", "fr", "de", "it", "ca", "ja", "ru", "zh"};
  EXPECT_EQ(std::vector<std::string_view>(kSupportedLanguages.begin(), kSupportedLanguages.end()), expected);
  for (const std::string_view code : expected) EXPECT_TRUE(is_supported_language(code)) << code;
  for (const std::string_view code : {"nl", "pt-BR", "ES", "", "e", "es "}) {
    EXPECT_FALSE(is_supported_language(code)) << code;
  }
}

// The only test that changes the process's value, so its start state is the process's.
TEST(UiLanguage, StartsAsSpanishAndTakesOnlySupportedCodes) {
  EXPECT_EQ(current_ui_language(), "es");
  EXPECT_TRUE(set_ui_language("ja"));
  EXPECT_EQ(current_ui_language(), "ja");
  EXPECT_FALSE(set_ui_language("nl"));
  EXPECT_FALSE(set_ui_language("JA"));
  EXPECT_EQ(current_ui_language(), "ja");

  // Readers on other threads always see a whole supported code.
  std::vector<std::jthread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        const std::string code = current_ui_language();
        ASSERT_TRUE(code == "ja" || code == "zh") << code;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(set_ui_language(i % 2 == 0 ? "zh" : "ja"));
  readers.clear();
  EXPECT_EQ(current_ui_language(), "ja");
}

}  // namespace
}  // namespace ui_language_test
}  // namespace qv::app::platform
