// standins/tests/signed_in_standins.hpp - the demo's stand-ins as quorvane-standins assembles
// them, with the demo account signed in, and an "ingest/v1" batch as the agent uploads it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "http_client.hpp"
#include "standins.hpp"

namespace qv::testing::standins {

struct Session {
  std::string access_token;
  std::string refresh_token;
};

class SignedInStandins {
 public:
  SignedInStandins() : session_(sign_in()) {}

  // A new session of the demo account.
  [[nodiscard]] Session sign_in() const;
  [[nodiscard]] const Session& session() const { return session_; }
  [[nodiscard]] std::string cloud_url() const { return standins_.cloud().base_url(); }
  [[nodiscard]] const Standins& standins() const { return standins_; }
  [[nodiscard]] Standins& standins() { return standins_; }

  // `ask` sent to the cloud with the session's token.
  [[nodiscard]] Exchange with_session(Ask ask) const {
    ask.token = session_.access_token;
    return send(cloud_url(), ask);
  }

 private:
  Standins standins_{1};
  Session session_;
};

// A batch of the live `live_id` with one Rose streak, one comment and a minute's counters.
[[nodiscard]] nlohmann::json batch_document(const std::string& batch_id, const std::string& live_id, bool final);

}  // namespace qv::testing::standins
