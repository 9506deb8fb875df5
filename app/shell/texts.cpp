// shell/texts.cpp - the shell's own texts from the catalogue.
#include "shell/texts.hpp"

#include "qv/i18n/translate.hpp"

namespace qv::app::shell {

ShellTexts shell_texts(std::string_view language) {
  return ShellTexts{i18n::translate(language, "agent:shell.window_title"),
                    i18n::translate(language, "agent:tray.tooltip"), i18n::translate(language, "agent:tray.open"),
                    i18n::translate(language, "agent:tray.quit")};
}

}  // namespace qv::app::shell
