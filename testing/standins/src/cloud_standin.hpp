// standins/cloud_standin.hpp - the Quorvane cloud as a newcomer's agent meets it, on 127.0.0.1.
//
// One seeded account (its e-mail and password chosen by the caller) signs in with its password;
// every route the agent calls answers as the cloud does: the session routes (login, register,
// refresh, logout, password change and reset, the current user, the verification mail), the
// account (e-mail change, deletion), its links (TikTok by hand or verified, its numeric id,
// Roblox with the user lookup), the preferences, the user's flags (every switch on), the agent
// state (the server flag "overlays" on), the regional
// gift upload and the health probe. Account routes answer only a bearer token the stand-in gave
// out, as the cloud does; errors come in the cloud's envelope.
//
// Lives on: the server runs on the FakeCloud's thread; the account state is guarded by a mutex.
#pragma once

#include <memory>
#include <string>

#include "qv/testing/fake_cloud.hpp"

namespace qv::testing::standins {

struct SeededAccount {
  std::string email;     // lower case
  std::string password;
  std::string user_id;
};

class CloudStandin {
 public:
  explicit CloudStandin(SeededAccount account);
  ~CloudStandin();
  CloudStandin(const CloudStandin&) = delete;
  CloudStandin& operator=(const CloudStandin&) = delete;

  [[nodiscard]] std::string base_url() const { return cloud_.base_url(); }
  // What the agent asked, for tests.
  [[nodiscard]] const FakeCloud& cloud() const { return cloud_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  FakeCloud cloud_;
};

}  // namespace qv::testing::standins
