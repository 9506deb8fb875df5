// tests/e2e/cloud_answers.hpp - answers of the fake cloud that more than one agent e2e test gives.
//
// Lives on: any thread (the functions only build text).
#pragma once

#include <string>

namespace qv::app::main::e2e {

// A login answer for ana@example.com (user "u-1", a streamer, email verified); the access token
// carries only a session id.
[[nodiscard]] std::string login_body();

}  // namespace qv::app::main::e2e
