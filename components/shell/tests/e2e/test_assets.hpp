// tests/e2e/test_assets.hpp - the tiny web page the e2e tests load into the window.
//
// "/index.html" holds an inline script that the test policy forbids, loads "/app.js" (stored
// brotli-compressed) and embeds a frame of another origin (a data: URL) whose one script, allowed
// by its hash, tries to call the command "e2e_intruder" through the message handler with a guessed
// token. "/app.js" listens for "e2e://pong", calls "e2e_ping", calls an unknown command, waits for
// two painted frames and reports everything through "e2e_report".
//
// Lives on: any thread (immutable).
#pragma once

#include <memory>
#include <string>

#include "qv/shell/asset_provider.hpp"

namespace qv::shell::e2e {

[[nodiscard]] std::shared_ptr<const AssetProvider> test_assets();

// default-src 'self', the intruder frame's script by its hash, frames from data: URLs.
[[nodiscard]] std::string test_policy();

}  // namespace qv::shell::e2e
