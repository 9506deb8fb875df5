// tests/outbox_driver.cpp - a process that runs the uplink on a real agent.db until it is killed.
//
//   outbox_driver <agent.db> <events base URL> <live id> <event prefix> <count>
//
// Pairs the games "game-a" and "game-b", makes the live current and confirmed, then pushes
// <count> events named <prefix>0, <prefix>1, ... one after another as the bridge's pump does,
// printing "pushed <n>" once the n-th is handed to the writer, and "done" once every insert is
// committed. Then it keeps sending until it is killed. The durability test kills it with SIGKILL
// at a moment of its choosing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "qv/json/value.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/roblox_uplink/database_store.hpp"
#include "qv/roblox_uplink/token_source.hpp"
#include "qv/roblox_uplink/transport.hpp"
#include "qv/roblox_uplink/uplink.hpp"

namespace {

namespace uplink = qv::roblox_uplink;

class StaticTokens final : public uplink::TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, uplink::UplinkError>> access_token() override { co_return "token"; }
  boost::asio::awaitable<std::expected<std::string, uplink::UplinkError>> refresh() override { co_return "token"; }
};

boost::asio::awaitable<void> push_all(uplink::Uplink& relay, std::string live, std::string prefix, int count) {
  for (int n = 0; n < count; ++n) {
    qv::json::Value event{{"id", prefix + std::to_string(n)}, {"live_id", live}, {"type", "like"},
                          {"test", false},                   {"like", {{"count", n}}}};
    auto pushing = relay.push_event(std::move(event));
    co_await std::move(pushing);
    std::printf("pushed %d\n", n + 1);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: outbox_driver <agent.db> <base URL> <live id> <event prefix> <count>\n");
    return 2;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  qv::log::ScopedCapture quiet;
  qv::async::Runtime runtime;
  qv::async::SystemClock clock;
  auto database = qv::db::open_database(args[0], runtime);
  if (!database) return 3;
  if (!qv::async::block_on(runtime, uplink::create_outbox_schema(*database))) return 4;
  auto transport = uplink::make_http_transport({.api_base = args[1], .user_agent = "Quorvane-Agent/test"}, runtime);
  if (!transport) return 5;
  auto relay = uplink::Uplink::create({*transport, uplink::make_database_store(*database),
                                       std::make_shared<StaticTokens>(), &clock, uplink::spawn_on(runtime)});
  qv::async::block_on(runtime, relay->set_live(args[2]));
  qv::async::block_on(runtime, relay->apply_sessions({{"game-a", "session-a"}, {"game-b", "session-b"}}, true));
  relay->confirm_live(args[2]);
  auto store = uplink::make_database_store(*database);
  qv::async::block_on(runtime, push_all(*relay, args[2], args[3], std::atoi(args[4].c_str())));
  // A job of its own runs after every insert handed over before it.
  auto settled = qv::async::block_on(runtime, uplink::run_store_job<void>(*store, [](qv::db::Connection&) {
    return std::expected<void, uplink::UplinkError>();
  }));
  if (!settled) return 6;
  std::printf("done\n");
  std::fflush(stdout);
  while (true) ::pause();
}
