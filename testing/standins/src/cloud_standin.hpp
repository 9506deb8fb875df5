// standins/cloud_standin.hpp - the Quorvane cloud as a newcomer's agent meets it, on 127.0.0.1.
//
// One seeded account (its e-mail and password chosen by the caller) signs in with its password;
// every route the agent calls answers as the cloud does: the session routes (login, register,
// refresh, logout, password change and reset, the current user, the verification mail), the
// account (e-mail change, deletion), its links (TikTok by hand or verified, its numeric id,
// Roblox with the user lookup), the preferences, the user's flags (every feature on but the GTA V
// games, whose kits cannot be installed on this system, and automatic updates, which start off
// until switched on: updates_standin.hpp), the agent
// state (overlays and live actions on, the update policy, with its ETag), the regional gift upload and the health
// probe here; the control channel, the Roblox bridge's routes, the live recordings, the live profiles, the demo game,
// the metrics of the demo user's lives and the files in the stand-ins this one assembles. Account routes answer only a bearer token the
// stand-in gave out, as the cloud does; errors come in the cloud's envelope. While the update
// policy's minimum is enforced, an older agent's calls answer 426 (update_gate.hpp).
//
// Lives on: the server runs on the FakeCloud's thread; the account state is guarded by a mutex.
#pragma once

#include <memory>
#include <string>

#include "control_standin.hpp"
#include "games_standin.hpp"
#include "ingest_standin.hpp"
#include "live_profiles_standin.hpp"
#include "metrics_standin.hpp"
#include "roblox_standin.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "route_kit.hpp"
#include "updates_standin.hpp"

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
  // What the agent asked and what the cloud keeps, for tests.
  [[nodiscard]] const FakeCloud& cloud() const { return cloud_; }
  [[nodiscard]] const ControlStandin& control() const { return control_; }
  [[nodiscard]] const IngestStandin& ingest() const { return ingest_; }
  [[nodiscard]] const LiveProfilesStandin& live_profiles() const { return live_profiles_; }
  // The Roblox pairings, batches and mailboxes; tests pair games and line answers up through it.
  [[nodiscard]] RobloxStandin& roblox() { return roblox_; }
  // Sends a server message of `type` with `data` to the agent's open control channel.
  void push_control(const char* type, json data) { control_.push(type, std::move(data)); }
  // A route of the signed-in user added by another stand-in: `reply` answers a request carrying a
  // bearer token the stand-in gave out, 401 "AUTH_TOKEN_INVALID" any other.
  Route on_signed_in(std::string method, std::string path, ReplyFunction reply);
  // The release endpoints, the newer agent package, the auto-update flag and the update policy.
  [[nodiscard]] const UpdatesStandin& updates() const { return updates_; }
  [[nodiscard]] UpdatesStandin& updates() { return updates_; }
  // The demo game's published kit release (a `KitRelease` record), served from now on.
  void set_web_kit_release(json release) { games_.set_web_release(std::move(release)); }

  struct State;

 private:
  std::shared_ptr<State> state_;
  FakeCloud cloud_;
  RouteTable routes_;
  GamesStandin games_;
  ControlStandin control_;
  RobloxStandin roblox_;
  IngestStandin ingest_;
  LiveProfilesStandin live_profiles_;
  UpdatesStandin updates_;
  MetricsStandin metrics_;
};

}  // namespace qv::testing::standins
