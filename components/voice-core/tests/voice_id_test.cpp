// qv/voice_core/voice_id_test.cpp - voice id rules and built-in voice ids.
#include "qv/voice_core/voice_id.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_core {
namespace voice_id_test {
namespace {

// Covers the two strengths of id check, the builtin:language:name form and the names shown to
// users. VoiceId::parse takes ids of both kinds, while is_valid_voice_id is the narrower check for
// ids used as folders.
TEST(VoiceIdTest, ParseAcceptsAndRefuses) {
  // 96 characters is the longest id accepted; the list below starts with 97.
  EXPECT_TRUE(VoiceId::parse(std::string(96, 'a')));
  EXPECT_TRUE(VoiceId::parse("builtin:es:lola"));
  EXPECT_TRUE(VoiceId::parse("x.y-z_1"));
  for (const std::string& bad : {std::string(97, 'a'), std::string(), std::string(".hidden"),
                                std::string("a/b"), std::string("a b"), std::string("niño")}) {
    const auto result = VoiceId::parse(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().code(), Code::InvalidInput);
  }
  // The refused id is shown in quotes with its own quote escaped.
  EXPECT_EQ(VoiceId::parse("a\"b").error().display(), R"(entrada inválida: voice_id inválido: "a\"b")");
}

TEST(VoiceIdTest, FolderIdsHaveNoColon) {
  // VoiceId::parse accepts this same id; the colons alone make it unfit here.
  EXPECT_FALSE(is_valid_voice_id("builtin:es:lola"));
  EXPECT_TRUE(is_valid_voice_id("my_voice"));
  EXPECT_FALSE(is_valid_voice_id(".x"));
}

TEST(VoiceIdTest, BuiltinIds) {
  EXPECT_EQ(builtin_voice_id(Lang::Es, "lola"), "builtin:es:lola");
  // The name after the second colon must not be empty, and the prefix is matched with its case.
  EXPECT_EQ(parse_builtin_voice_id("builtin:es:"), std::nullopt);
  EXPECT_EQ(parse_builtin_voice_id("builtin:xx:lola"), std::nullopt);
  EXPECT_EQ(parse_builtin_voice_id("Builtin:es:lola"), std::nullopt);
  EXPECT_EQ(parse_builtin_voice_id("builtin:es"), std::nullopt);
  const auto en = parse_builtin_voice_id("builtin:en:a:b");
  ASSERT_TRUE(en);
  EXPECT_EQ(en->first, Lang::En);
  // Only the first two colons separate parts, so later ones stay in the name.
  EXPECT_EQ(en->second, "a:b");
  // The language part is read as a tag, so "es-MX" gives Es and building the id again would not
  // return the same text.
  EXPECT_EQ(parse_builtin_voice_id("builtin:es-MX:lola")->first, Lang::Es);
}

TEST(VoiceIdTest, DisplayNames) {
  EXPECT_EQ(voice_display_name("lola"), "Lola");
  // A run of underscores counts as one gap between words, and underscores alone leave an empty
  // name.
  EXPECT_EQ(voice_display_name("my_voice__two"), "My Voice Two");
  EXPECT_EQ(voice_display_name("_"), "");
  EXPECT_EQ(voice_display_name("ßa"), "SSa");  // full upper-casing may give two characters
  EXPECT_EQ(voice_display_name("élan_vital"), "Élan Vital");
}

}  // namespace
}  // namespace voice_id_test
}  // namespace qv::voice_core
