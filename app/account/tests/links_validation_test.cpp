// tests/links_validation_test.cpp - the handle, TikTok id, display name and Roblox id rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "account/services/links_validation.hpp"

namespace qv::app::account {
namespace links_validation_test {
namespace {

// The translation key of a failed rule, or "" for a success.
template <class T>
std::string key_of(const std::expected<T, platform::AuthError>& result) {
  if (result) return "";
  const auto* failed = std::get_if<platform::AuthError::Validation>(&result.error().value);
  return failed == nullptr ? "?" : failed->key;
}

TEST(LinksValidationTest, HandleNormalisation) {
  struct Case {
    std::string input;
    std::optional<std::string> handle;  // none: rejected
  };
  const std::vector<Case> cases = {
      {" \u00a0https://www.tiktok.com/@Ana_Live.01?lang=es#top \t", "ana_live.01"},
      {"tiktok.com/@ana/live", "ana"},
      {"m.tiktok.com/@first/video/1?x=tiktok.com/@second", "first"},
      {"HTTPS://WWW.TIKTOK.COM/@ANA", std::nullopt},
      {"@@ana", std::nullopt},
      {"@ab", "ab"},
      {"AB", "ab"},
      {"a", std::nullopt},
      {"@a", std::nullopt},
      {std::string(25, 'a'), std::nullopt},
      {"abc_def.ghi_123456789.xy", "abc_def.ghi_123456789.xy"},
      {"jos\u00e9", std::nullopt},
      {"ana-live", std::nullopt},
      {"ana live", std::nullopt},
      {"tiktok.com/", std::nullopt},
      {"tiktok.com/?x=1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = normalize_tiktok_handle(c.input);
    if (c.handle) {
      ASSERT_TRUE(result.has_value()) << c.input;
      EXPECT_EQ(*result, *c.handle) << c.input;
    } else {
      EXPECT_EQ(key_of(result), kHandleInvalidKey) << c.input;
    }
  }
}

TEST(LinksValidationTest, TikTokIdAndNickname) {
  struct Case {
    std::optional<std::string> input;
    std::optional<std::string> out;
    std::string key;  // "" for a success
  };
  const std::vector<Case> ids = {
      {std::nullopt, std::nullopt, ""},
      {"   ", std::nullopt, ""},
      {" 12345 ", "12345", ""},
      {"12345678901234567890", "12345678901234567890", ""},
      {"123456789012345678901", std::nullopt, std::string(kTikTokIdInvalidKey)},
      {"0123", std::nullopt, std::string(kTikTokIdInvalidKey)},
      {"12a", std::nullopt, std::string(kTikTokIdInvalidKey)},
  };
  for (const Case& c : ids) {
    auto result = normalize_tiktok_user_id(c.input);
    EXPECT_EQ(key_of(result), c.key) << c.input.value_or("<none>");
    if (result) {
      EXPECT_EQ(*result, c.out) << c.input.value_or("<none>");
    }
  }

  std::string accented;
  for (int i = 0; i < 64; ++i) accented += "\u00e9";
  const std::vector<Case> names = {
      {std::nullopt, std::nullopt, ""},
      {" \t ", std::nullopt, ""},
      {"  Ana Live  ", "Ana Live", ""},
      {accented, accented, ""},
      {accented + "e", std::nullopt, std::string(kNicknameInvalidKey)},
  };
  for (const Case& c : names) {
    auto result = normalize_nickname(c.input);
    EXPECT_EQ(key_of(result), c.key) << c.input.value_or("<none>");
    if (result) {
      EXPECT_EQ(*result, c.out);
    }
  }
}

TEST(LinksValidationTest, RobloxIdFitsASigned64BitInteger) {
  struct Case {
    std::string input;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"1", true},
      {"9223372036854775807", true},  // 2^63 - 1
      {"9223372036854775808", false},  // 2^63
      {"9999999999999999999", false},
      {"1000000000000000000", true},
      {"10000000000000000000", false},
      {" 123", false},
      {"123 ", false},
      {"0", false},
      {"0123", false},
      {"", false},
      {"12e3", false},
      {"-5", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_of(validate_roblox_user_id(c.input)), c.accepted ? "" : kRobloxIdInvalidKey) << c.input;
  }
}

}  // namespace
}  // namespace links_validation_test
}  // namespace qv::app::account
