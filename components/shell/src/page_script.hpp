// qv/shell/page_script.hpp - the script the GTK shell injects into the window's own pages.
//
// It defines `window.qvShell`, the page's whole interface to the back end:
//   qvShell.invoke(cmd, args) -> Promise of the result; rejected with the error object
//   qvShell.listen(event, callback) -> Promise of an unlisten function; callback({event, payload})
//   qvShell.emit(event, payload) -> Promise; the event reaches every page, not the back end
//   qvShell.app -> {name, version, identifier}
// and the receiving end `window.__qvShellReceive(message)` that the shell calls with each reply
// and event. Messages go out through `window.webkit.messageHandlers.qvShell`, each prefixed with
// the window's secret token and a newline: the script runs only in the top frame of the
// application's own origin, so frames of other origins cannot learn the token and their messages
// are refused.
//
// Lives on: any thread (pure function).
#pragma once

#include <string>
#include <string_view>

#include "qv/shell/shell_config.hpp"

namespace qv::shell {

inline constexpr std::string_view kScriptHandlerName = "qvShell";

[[nodiscard]] std::string page_script(std::string_view token, const AppIdentity& identity);

}  // namespace qv::shell
