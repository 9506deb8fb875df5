// qv/shell/accelerator.hpp - menu shortcuts ("CmdOrCtrl+Q") in GTK's accelerator form ("<Control>q").
//
// Modifiers: Cmd, Command, CmdOrCtrl, CommandOrControl, Ctrl, Control -> Control; Shift; Alt,
// Option -> Alt; Super, Meta -> Super; compared without regard to case. The key is the last part:
// a letter (lower-cased), a digit, or a GDK key name such as "F5" or "Escape".
//
// Lives on: any thread (pure function).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

// Nothing for an empty shortcut, an unknown modifier or a missing key.
[[nodiscard]] std::optional<std::string> gtk_accelerator(std::string_view shortcut);

}  // namespace qv::shell
