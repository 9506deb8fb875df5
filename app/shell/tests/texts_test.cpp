// Tests of the shell's own texts.
#include "shell/texts.hpp"

#include <gtest/gtest.h>

namespace qv::app::shell {
namespace texts_test {
namespace {

// Compares the complete set of texts for each of three language codes, so a change to any one of
// them fails here.
TEST(ShellTexts, InTheUiLanguageWithSpanishForUnknownCodes) {
  EXPECT_EQ(shell_texts("es"), (ShellTexts{"Quorvane · Agente", "Quorvane", "Abrir", "Salir"}));
  EXPECT_EQ(shell_texts("en"), (ShellTexts{"Quorvane · Agent", "Quorvane", "Open", "Quit"}));
  EXPECT_EQ(shell_texts("fr"), (ShellTexts{"Quorvane · Agent", "Quorvane", "Ouvrir", "Quitter"}));
  // A code without texts of its own gets the Spanish set.
  EXPECT_EQ(shell_texts("nl"), shell_texts("es"));
}

}  // namespace
}  // namespace texts_test
}  // namespace qv::app::shell
