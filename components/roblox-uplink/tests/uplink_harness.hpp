// tests/uplink_harness.hpp - an uplink on the virtual clock over the in-memory store, a scripted
// transport and a token source the test controls.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "memory_store.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/json/value.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/roblox_uplink/token_source.hpp"
#include "qv/roblox_uplink/transport.hpp"
#include "qv/roblox_uplink/uplink.hpp"

namespace qv::roblox_uplink::testing {

// Runs an uplink on a single test loop with virtual time, so waits of many seconds pass at once
// and in a fixed order. Harness wires the scripted transport, the token source and the in-memory
// store into the uplink and keeps shared handles to them, so a test can change their behaviour
// midway and read what they recorded. A test usually calls start_live, scripts answers, pushes
// events, and then advances the clock by the wait it reads. Answers must be scripted before the
// push that uses them, since a push runs the loop.
inline constexpr std::string_view kGameA = "00000000-0000-7000-8000-00000000000a";
inline constexpr std::string_view kGameB = "00000000-0000-7000-8000-00000000000b";
inline constexpr std::string_view kLive = "00000000-0000-7000-8000-000000000001";
inline constexpr std::string_view kNextLive = "00000000-0000-7000-8000-000000000002";

struct Post {
  std::string body;
  std::string token;
};

// Answers posts in order; once the script is used up every post is answered 200 "{}".
class ScriptedTransport final : public UplinkTransport {
 public:
  boost::asio::awaitable<std::expected<TransportReply, NetworkError>> post(std::string body,
                                                                          std::string token) override {
    // Recorded before the script is read, so posts that end in a network error are counted too.
    posts.push_back(Post{std::move(body), std::move(token)});
    if (script.empty()) co_return TransportReply{200, "{}"};
    auto next = std::move(script.front());
    script.pop_front();
    co_return next;
  }

  void answer(std::uint16_t status, std::string body = "{}") { script.emplace_back(TransportReply{status, std::move(body)}); }
  void fail(std::string text) { script.emplace_back(std::unexpected(NetworkError{std::move(text)})); }

  // Replies and network errors share one queue, so they are used up in the order in which they
  // were added.
  std::deque<std::expected<TransportReply, NetworkError>> script;
  std::vector<Post> posts;
};

class FakeTokens final : public TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, UplinkError>> access_token() override {
    if (!signed_in) co_return std::unexpected(UplinkError{Code::TokenUnavailable, "no hay sesión"});
    co_return token;
  }
  boost::asio::awaitable<std::expected<std::string, UplinkError>> refresh() override {
    // Counted before the outcome is known, so failed refreshes add to it as well.
    ++refreshes;
    if (!refresh_works) co_return std::unexpected(UplinkError{Code::TokenUnavailable, "sesión terminada"});
    // The first refresh gives "token-2", following the starting "token-1". The number shows which
    // refresh a post came after.
    token = "token-" + std::to_string(refreshes + 1);
    co_return token;
  }

  std::string token = "token-1";
  bool signed_in = true;
  bool refresh_works = true;
  int refreshes = 0;
};

// A live event's JSON object as capture writes it.
inline json::Value live_event(std::string_view id, std::string_view live_id = kLive, bool test = false) {
  // The game id starts as null, since one event goes to several games; the queued copy carries the
  // id of its own game.
  return json::Value{{"v", 1},          {"id", id},     {"type", "comment"}, {"ts", "2026-01-01T00:00:00.000Z"},
                     {"live_id", live_id}, {"game_id", nullptr}, {"room_id", "7"}, {"test", test},
                     {"comment", {{"text", "hola"}}}};
}

struct Harness {
  Harness() {
    uplink = Uplink::create(UplinkParts{transport, store, tokens, &clock, spawn()});
  }
  ~Harness() {
    // Release the uplink first, then run the loop so that stopped workers can finish while the
    // clock, store and transport still exist.
    uplink.reset();
    loop.run();
  }

  Spawn spawn() {
    return [this](boost::asio::awaitable<void> task, std::string_view) -> AbortTask {
      auto started = loop.start(std::move(task));
      // Handles are kept in spawn order, which lets a test look up a worker by index. The returned
      // function holds its own copy for aborting.
      workers.push_back(started);
      return [started]() mutable { started.abort(); };
    };
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    // The loop also runs whatever the work has set off, such as workers sending a batch. The work
    // itself must be done by then, or the value cannot be taken.
    auto started = loop.start(std::move(work));
    loop.run();
    EXPECT_TRUE(started.done());
    if constexpr (!std::is_void_v<T>) return std::move(started.value());
  }
  void advance(std::int64_t ms) {
    // Moving the clock makes sleepers due, and the loop run after it lets them act.
    clock.advance(ms);
    loop.run();
  }
  // How long the earliest sleeping worker still waits.
  std::optional<std::int64_t> waiting_ms() const {
    const auto deadline = clock.next_deadline_ms();
    if (!deadline) return std::nullopt;
    // Deadlines are on the monotonic clock, so the remaining wait is measured from there and not
    // from wall time.
    return *deadline - clock.mono_ms();
  }

  // A live made current and confirmed, with the given games paired.
  void start_live(std::vector<std::string_view> games) {
    run(uplink->set_live(std::string(kLive)));
    std::vector<SessionPair> pairs;
    // The ids have 36 characters, so position 35 is the last one: game A gets session "s-a" and
    // game B "s-b". An id shorter than 35 characters would throw.
    for (const std::string_view game : games) pairs.push_back({std::string(game), "s-" + std::string(game.substr(35))});
    run(uplink->apply_sessions(std::move(pairs), true));
    uplink->confirm_live(std::string(kLive));
  }
  void push(std::string_view id, std::string_view live_id = kLive, bool test = false) {
    run(uplink->push_event(live_event(id, live_id, test)));
  }

  // Returns a copy from a fresh snapshot, or nothing when the game is not paired. Call it again
  // after each step to see changes.
  std::optional<GameSnapshot> game(std::string_view game_id) const {
    for (GameSnapshot& game : uplink->snapshot().games) {
      if (game.game_id == game_id) return game;
    }
    return std::nullopt;
  }

  // Wall time comes first and the monotonic start second. Saved rows are stamped with the wall
  // time.
  async::VirtualClock clock{1'767'225'600'000, 0};
  async::testing::Loop loop;
  log::ScopedCapture logs;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
  std::vector<async::testing::Started<void>> workers;
  std::shared_ptr<Uplink> uplink;
};

}  // namespace qv::roblox_uplink::testing
