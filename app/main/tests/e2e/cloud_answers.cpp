// tests/e2e/cloud_answers.cpp - the shared fake cloud answers as JSON text.
#include "tests/e2e/cloud_answers.hpp"

#include <nlohmann/json.hpp>

namespace qv::app::main::e2e {

std::string login_body() {
  const nlohmann::json body = {
      {"access_token", "eyJhbGciOiJub25lIn0.eyJzaWQiOiJzLTEifQ.sig"},
      {"refresh_token", "refresh-1"},
      {"expires_in", 900},
      {"refresh_expires_in", 2'592'000},
      {"must_change_password", false},
      {"user", {{"user_id", "u-1"}, {"email", "ana@example.com"}, {"roles", {"streamer"}}, {"email_verified", true}}}};
  return body.dump();
}

}  // namespace qv::app::main::e2e
