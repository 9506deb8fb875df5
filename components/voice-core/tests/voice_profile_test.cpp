// qv/voice_core/voice_profile_test.cpp - profile checks and relative paths.
#include "qv/voice_core/voice_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv::voice_core {
namespace voice_profile_test {
namespace {

// Checks profile validation, the lookup of state files and the rule for relative paths. This
// helper returns a cloned profile that passes validation, with Spanish as its main language and
// states for Spanish and English. The validation table changes a fresh one per case, so an error
// comes from that change alone. Altering a value here can therefore break cases that rely on it,
// such as those expecting my_voice in the message.
VoiceProfile cloned_profile() {
  ClonedSource source;
  source.reference_wav = "reference.wav";
  source.state_files = {{Lang::Es, "states/es.safetensors"}, {Lang::En, "states/en.safetensors"}};
  source.consent.phrase = "Yo autorizo";
  source.consent.streamer_name = "Rosa";
  source.consent.cer = 0.1F;
  return VoiceProfile{"my_voice", "Mi voz", VoiceKind::Cloned, Lang::Es, Gender::Female, 5, source};
}

TEST(VoiceProfileTest, ValidateInOrder) {
  struct Case {
    std::string what;
    // A plain function pointer suffices because the lambdas capture nothing; each works only on
    // the profile it is handed.
    void (*change)(VoiceProfile&);
    std::string display;  // empty: valid
  };
  // The bounds of cer are inclusive: 0.0 and 1.0 pass, 1.01 and -0.01 fail. NaN needs its own case
  // because its comparisons with < and > are false, so a test for "below 0 or above 1" would let
  // it through. In the case without a main-language state the English file remains, which shows
  // that another language does not stand in for it.
  const std::vector<Case> cases = {
      {"cloned", [](VoiceProfile&) {}, ""},
      {"builtin", [](VoiceProfile& p) {
         // Replaces the whole profile, as a builtin voice has no state files or consent. Its id
         // may hold colons, while the cloned id "a:b" below is refused as a folder name.
         p = VoiceProfile{"builtin:es:lola", "Lola", VoiceKind::Builtin, Lang::Es, {}, 0, BuiltinSource{"lola"}};
       }, ""},
      {"bad id", [](VoiceProfile& p) { p.id = "a b"; }, R"(entrada inválida: voice_id inválido: "a b")"},
      {"blank name", [](VoiceProfile& p) { p.name = "  "; }, "entrada inválida: perfil my_voice: nombre vacío"},
      {"builtin kind with an empty pack voice", [](VoiceProfile& p) {
         // Kind and source type agree in this case, yet the mismatch text is expected, so that
         // text does not only mean differing types.
         p.kind = VoiceKind::Builtin;
         p.source = BuiltinSource{""};
       }, "entrada inválida: perfil my_voice: kind y source no coinciden"},
      {"builtin kind with a cloned source", [](VoiceProfile& p) { p.kind = VoiceKind::Builtin; },
       "entrada inválida: perfil my_voice: kind y source no coinciden"},
      {"cloned kind with a builtin source", [](VoiceProfile& p) { p.source = BuiltinSource{"lola"}; },
       "entrada inválida: perfil my_voice: kind y source no coinciden"},
      {"colon in a cloned id", [](VoiceProfile& p) { p.id = "a:b"; },
       "entrada inválida: perfil a:b: id no apto como carpeta"},
      {"absolute reference", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).reference_wav = "/etc/x.wav"; },
       "entrada inválida: perfil my_voice: ruta no relativa"},
      {"escaping state file",
       [](VoiceProfile& p) { std::get<ClonedSource>(p.source).state_files[Lang::En] = "../en.safetensors"; },
       "entrada inválida: perfil my_voice: ruta no relativa"},
      {"no state of the main language", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).state_files.erase(Lang::Es); },
       "entrada inválida: perfil my_voice: falta el estado del idioma principal"},
      {"blank streamer", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).consent.streamer_name = std::string(" "); },
       "entrada inválida: perfil my_voice: consentimiento incompleto"},
      {"blank phrase", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).consent.phrase = ""; },
       "entrada inválida: perfil my_voice: consentimiento incompleto"},
      {"cer 1.0", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).consent.cer = 1.0F; }, ""},
      {"cer 0.0", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).consent.cer = 0.0F; }, ""},
      {"cer 1.01", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).consent.cer = 1.01F; },
       "entrada inválida: perfil my_voice: cer fuera de rango"},
      {"cer negative", [](VoiceProfile& p) { std::get<ClonedSource>(p.source).consent.cer = -0.01F; },
       "entrada inválida: perfil my_voice: cer fuera de rango"},
      {"cer NaN",
       [](VoiceProfile& p) { std::get<ClonedSource>(p.source).consent.cer = std::numeric_limits<float>::quiet_NaN(); },
       "entrada inválida: perfil my_voice: cer fuera de rango"},
  };
  for (const Case& c : cases) {
    // A new profile per case keeps one change from leaking into the next.
    VoiceProfile profile = cloned_profile();
    c.change(profile);
    const auto result = profile.validate();
    if (c.display.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // valid result.
      EXPECT_TRUE(result) << c.what << ": " << result.error().display();
    } else {
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(result.error().display(), c.display) << c.what;
    }
  }
}

TEST(VoiceProfileTest, StateFor) {
  const VoiceProfile cloned = cloned_profile();
  EXPECT_EQ(cloned.state_for(Lang::En), "states/en.safetensors");
  // A language without a state gives nullopt; there is no fallback to the main language.
  EXPECT_EQ(cloned.state_for(Lang::Fr), std::nullopt);
  VoiceProfile builtin = cloned;
  // Only the kind changes and the source still holds the English file, so the empty result shows
  // that kind decides first.
  builtin.kind = VoiceKind::Builtin;
  EXPECT_EQ(builtin.state_for(Lang::En), std::nullopt);
}

TEST(VoiceProfileTest, SafeRelativePaths) {
  // Dots within a name are fine, as in "c..d"; only a whole segment of "." or ".." is refused.
  for (const std::string_view path : {"states/es.safetensors", "a", "a\\b", "a.b/c..d"}) {
    EXPECT_TRUE(is_safe_relative_path(path)) << path;
  }
  // Empty segments fail wherever they stand: "a//b", "a/" and "/a". A colon fails even without a
  // slash, because "C:x" names a drive on Windows.
  for (const std::string_view path : {"", "a//b", "a/", "./a", "a/./b", "../a", "a/..", "/a", "\\a", "C:x", "C:\\a",
                                      "file:a"}) {
    EXPECT_FALSE(is_safe_relative_path(path)) << path;
  }
}

}  // namespace
}  // namespace voice_profile_test
}  // namespace qv::voice_core
