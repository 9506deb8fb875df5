// Tests of placeholder normalisation and template filling.
#include "qv/live_actions/placeholders.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::live_actions {
namespace placeholders_test {
namespace {

// Checks the two steps a template goes through: normalisation rewrites single-brace names, Spanish
// or English, to one double-brace form, and filling replaces that form with values. Text that a
// step does not recognise must come through unchanged, stray braces included.
TEST(NormalizePlaceholders, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Names match whatever their case or inner spaces. Text after "{{" is copied as it stands up to
  // "}}", or to the end if that is missing, while a second "{" restarts a single-brace match.
  const Case cases[] = {
      {"Hola {Nombre}", "Hola {{nickname}}"},
      {"Gracias {  REGALO  }", "Gracias {{gift_name}}"},
      {"{cantidad} x {diamonds} {likes} {comentario} {unique_id}",
       "{{gift_count}} x {{diamonds}} {{likes}} {{comment}} {{unique_id}}"},
      {"{{nombre}} stays", "{{nombre}} stays"},
      {"{foo} stays", "{foo} stays"},
      {"unclosed {nickname", "unclosed {nickname"},
      {"{a {likes}", "{a {{likes}}"},
      {"{{open but never closed {nombre}", "{{open but never closed {nombre}"},
      {"{{a}} then {nombre}", "{{a}} then {{nickname}}"},
      {"sin llaves", "sin llaves"},
      {"¡{NOMBRE}!", "¡{{nickname}}!"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_placeholders(c.in), c.out) << c.in;
}

TEST(FillTemplate, Table) {
  const TemplateValues values{.nickname = "Rosa",
                              .unique_id = "rosa.fan",
                              .gift_name = "Rose",
                              .gift_count = "5",
                              .diamonds = "5",
                              .comment = "  hola ",
                              .likes = "1200"};
  struct Case {
    const char* in;
    const char* out;
  };
  // Filling is stricter than normalising: case, spaces and aliases must match exactly. In
  // "{{{nickname}}" the first brace is plain text. Values go in untrimmed, as the comment shows.
  const Case cases[] = {
      {"{{nickname}} envió {{gift_count}} {{gift_name}}", "Rosa envió 5 Rose"},
      {"{{unique_id}}: {{comment}} ({{likes}}, {{diamonds}})", "rosa.fan:   hola  (1200, 5)"},
      {"{{ nickname }}", "{{ nickname }}"},
      {"{{Nickname}}", "{{Nickname}}"},
      {"{{}}", "{{}}"},
      {"{{nickname", "{{nickname"},
      {"{{{nickname}}", "{Rosa"},
      {"{{regalo}}", "{{regalo}}"},
      {"", ""},
      {"{{comment}}", "  hola "},
      {"{{likes}}{{likes}}}}", "12001200}}"},
  };
  // Starts non-empty and is reused, so a fill that appended instead of replacing would fail.
  std::string filled = "left from before";
  for (const Case& c : cases) {
    EXPECT_EQ(fill_template(c.in, values), c.out) << c.in;
    // The text read once fills to the same, and knows whether filling changes it.
    const TemplateText once(c.in);
    once.fill(values, filled);
    EXPECT_EQ(filled, c.out) << c.in;
    EXPECT_EQ(once.has_variable(), has_template_variable(c.in)) << c.in;
  }
  // A known name with an empty value disappears; it is not left in the text.
  EXPECT_EQ(fill_template("{{gift_name}}!", TemplateValues{}), "!");
  TemplateText("{{gift_name}}!").fill(TemplateValues{}, filled);
  EXPECT_EQ(filled, "!");
}

TEST(HasTemplateVariable, OnlyTheSevenNamesCount) {
  EXPECT_TRUE(has_template_variable("hola {{nickname}}"));
  EXPECT_TRUE(has_template_variable("{{x}} {{comment}}"));
  EXPECT_TRUE(has_template_variable("{{{comment}}"));
  // An alias and a spaced name do not count, matching fill_template, which leaves both alone.
  EXPECT_FALSE(has_template_variable("{{nombre}} {{ comment }}"));
  EXPECT_FALSE(has_template_variable("{{comment"));
  EXPECT_FALSE(has_template_variable("gg"));
}

}  // namespace
}  // namespace placeholders_test
}  // namespace qv::live_actions
