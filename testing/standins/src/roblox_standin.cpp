// standins/roblox_standin.cpp - pairings, the events route, the mailboxes and the test routes.
#include "roblox_standin.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace qv::testing::standins {

// Plays the cloud's side of the Roblox bridge in memory: pairings and their mailboxes live in one
// state behind one mutex, shared by the route handlers and the accessors. A batch goes through
// take_batch, which records it, lets a lined-up answer step in, and only then books it to the
// game's mailbox. Starting or ending a session changes the state under the lock and pushes the
// message after releasing it.
struct RobloxStandin::State {
  struct Mailbox {
    RobloxPairing pairing;
    bool active = true;
    std::string created_at;
    std::optional<std::string> ended_at;
    std::optional<std::string> live_id;
    std::optional<std::string> last_poll_at;
    std::uint64_t pending_events = 0;
    std::uint64_t pending_bytes = 0;
    std::uint64_t batches = 0;
    std::string ack;
  };

  mutable std::mutex mutex;
  // Holds each id in mailboxes exactly once; entries are never removed, so ended games stay
  // listed.
  std::vector<std::string> order;  // game ids in pairing order
  std::map<std::string, Mailbox> mailboxes;
  std::deque<RobloxAnswer> lined_up;
  std::vector<RobloxBatch> received;
  std::size_t mailbox_requests = 0;
  bool mailboxes_failing = false;

  // The caller holds the mutex, except in the constructor. Pairing a known game again replaces the
  // pairing and clears its end but keeps the pending counts, the batches and the ack. The id is
  // copied into the map and the order before the pairing is moved from.
  void pair(RobloxPairing pairing) {
    auto [it, added] = mailboxes.try_emplace(pairing.game_id);
    if (added) order.push_back(pairing.game_id);
    it->second.pairing = std::move(pairing);
    it->second.active = true;
    it->second.created_at = now_text();
    it->second.ended_at.reset();
  }
};

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

json session_record(const RobloxPairing& pairing) {
  return {{"session_id", pairing.session_id},
          {"game_id", pairing.game_id},
          {"roblox_user_id", pairing.roblox_user_id},
          {"selected_by", pairing.selected_by}};
}

json mailbox_report(const RobloxStandin::State::Mailbox& m) {
  return {{"pending_events", m.pending_events}, {"pending_bytes", m.pending_bytes}, {"ack", m.ack}};
}

// An inactive game has a null session, while live_id and ended_at are missing altogether until
// they are set. Before the first batch the last poll is the creation time.
json mailbox_view(const RobloxStandin::State::Mailbox& m) {
  json session = nullptr;
  if (m.active) {
    session = {{"session_id", m.pairing.session_id},     {"roblox_user_id", m.pairing.roblox_user_id},
               {"job_id", "job-" + m.pairing.session_id}, {"place_id", "place-4711"},
               {"selected_by", m.pairing.selected_by},    {"created_at", m.created_at},
               {"last_poll_at", m.last_poll_at.value_or(m.created_at)}};
  }
  json view = {{"game_id", m.pairing.game_id},
               {"game_name", m.pairing.game_name},
               {"active", m.active},
               {"session", std::move(session)},
               {"types", json::array({"gift", "comment", "like", "follow"})},
               {"pending_events", m.pending_events},
               {"pending_bytes", m.pending_bytes},
               {"ack", m.ack}};
  if (m.live_id) view["live_id"] = *m.live_id;
  if (m.ended_at) view["ended_at"] = *m.ended_at;
  return view;
}

// The caller holds the mutex. The order of the checks matters: shape, record, lined-up answer,
// pairing.
ComputedReply take_batch(RobloxStandin::State& s, const RecordedRequest& request) {
  // Parses without exceptions: broken JSON gives a discarded value, which is not an object and so
  // ends in the 422 below.
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("game_id") || !body["game_id"].is_string() || !body.contains("live_id") ||
      !body["live_id"].is_string() || !body.contains("events") || !body["events"].is_array()) {
    return error(422, "COMMON_VALIDATION_FAILED", {{"reason", "schema"}});
  }
  const std::string game_id = body["game_id"];
  // Recorded before anything can refuse it, so batches() also shows those answered with an error
  // or sent for an unpaired game, but not malformed ones.
  s.received.push_back({game_id, request.body});
  const auto lined_up = std::find_if(s.lined_up.begin(), s.lined_up.end(), [&](const RobloxAnswer& a) {
    return a.game_id.empty() || a.game_id == game_id;
  });
  if (lined_up != s.lined_up.end()) {
    // Copied first, because erase destroys the element.
    const RobloxAnswer next = *lined_up;
    s.lined_up.erase(lined_up);
    // An answer below 300 is used up but lets the batch through to the mailbox. Lining up 200 and
    // then 503 accepts the first batch and refuses the second.
    if (next.status >= 300) {
      return answer(next.status, {{"error", {{"code", next.code},
                                             {"details", nullptr},
                                             {"retry_after_ms", next.retry_after_ms ? json(*next.retry_after_ms) : json(nullptr)}}}});
    }
  }
  const auto it = s.mailboxes.find(game_id);
  if (it == s.mailboxes.end() || !it->second.active) return error(403, "GAME_NOT_VISIBLE");
  RobloxStandin::State::Mailbox& m = it->second;
  // Counts each event as compact JSON, not as it arrived: {"a": 1} counts 7 bytes without its
  // space.
  for (const json& event : body["events"]) m.pending_bytes += event.dump().size();
  m.pending_events += body["events"].size();
  m.batches += 1;
  m.live_id = body["live_id"].get<std::string>();
  m.last_poll_at = now_text();
  // The batch count keeps acks of one mailbox distinct within the same millisecond; a third batch
  // at 5000 gives "5000-3".
  m.ack = std::to_string(now_ms()) + "-" + std::to_string(m.batches);
  return answer(200, {{"mailbox", mailbox_report(m)}});
}

}  // namespace

RobloxStandin::RobloxStandin(RouteTable& routes, std::function<void(const char* type, json data)> push)
    : state_(std::make_shared<State>()), push_(std::move(push)) {
  // Goes to the state directly, so the demo pairing pushes no message; no lock is needed before
  // the routes exist.
  state_->pair({kDemoRobloxGameId, kDemoRobloxGameName, "rbx-demo-1", "261", "first_joined"});
  // The handlers capture the shared state and not this object, so the state lives as long as they
  // do.
  auto state = state_;
  routes.authed_raw("POST", "/v1/agent/roblox/events", [state](const RecordedRequest& request) {
    std::lock_guard lock(state->mutex);
    return take_batch(*state, request);
  });
  routes.authed("GET", "/v1/agent/roblox/mailboxes", [state](const json&, const RecordedRequest&) {
    std::lock_guard lock(state->mutex);
    // Counted before the failure check, so failed requests count too.
    ++state->mailbox_requests;
    if (state->mailboxes_failing) return error(503, "COMMON_UNAVAILABLE");
    json list = json::array();
    for (const std::string& id : state->order) list.push_back(mailbox_view(state->mailboxes.at(id)));
    return answer(200, {{"mailboxes", std::move(list)}});
  });
  routes.open("GET", "/_standin/roblox", [state](const json&, const RecordedRequest&) {
    std::lock_guard lock(state->mutex);
    std::uint64_t events = 0;
    for (const auto& [id, m] : state->mailboxes) events += m.pending_events;
    // The batches include refused ones, while the events are only those that reached a mailbox.
    return answer(200, {{"mailbox_requests", state->mailbox_requests}, {"batches", state->received.size()}, {"events", events}});
  });
  routes.open("POST", "/_standin/roblox/mailboxes", [state](const json& body, const RecordedRequest&) {
    if (!body.contains("failing") || !body["failing"].is_boolean()) {
      return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"failing", "required"}}}});
    }
    std::lock_guard lock(state->mutex);
    state->mailboxes_failing = body["failing"];
    return answer(200, {{"failing", state->mailboxes_failing}});
  });
}

json RobloxStandin::sessions() const {
  std::lock_guard lock(state_->mutex);
  json list = json::array();
  for (const std::string& id : state_->order) {
    const State::Mailbox& m = state_->mailboxes.at(id);
    if (m.active) list.push_back(session_record(m.pairing));
  }
  return list;
}

void RobloxStandin::start_session(RobloxPairing pairing) {
  // Built before the pairing is moved into the state.
  const json record = session_record(pairing);
  {
    std::lock_guard lock(state_->mutex);
    state_->pair(std::move(pairing));
  }
  // Pushed after the lock is released, so a callback that calls sessions() cannot deadlock on the
  // mutex.
  push_("roblox.session.started", record);
}

void RobloxStandin::end_session(const std::string& game_id) {
  json ended;
  {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->mailboxes.find(game_id);
    // An unknown or already ended game is ignored, so ending twice pushes one message.
    if (it == state_->mailboxes.end() || !it->second.active) return;
    it->second.active = false;
    it->second.ended_at = now_text();
    ended = {{"session_id", it->second.pairing.session_id}, {"game_id", game_id}, {"reason", "server_closed"}};
  }
  push_("roblox.session.ended", ended);
}

void RobloxStandin::line_up(RobloxAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->lined_up.push_back(std::move(answer));
}

void RobloxStandin::set_mailboxes_failing(bool failing) {
  std::lock_guard lock(state_->mutex);
  state_->mailboxes_failing = failing;
}

std::vector<RobloxBatch> RobloxStandin::batches() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy made under the lock, so the caller can read it while new batches arrive.
  return state_->received;
}

std::size_t RobloxStandin::mailbox_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->mailbox_requests;
}

}  // namespace qv::testing::standins
