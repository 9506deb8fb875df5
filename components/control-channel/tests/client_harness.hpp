// tests/client_harness.hpp - a control client on the virtual clock over the scripted transport.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qv/async/broadcast.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/control_channel/client.hpp"
#include "qv/log/capture_sink.hpp"
#include "scripted_transport.hpp"

namespace qv::control_channel::testing {

// Sets up a control client whose time, transport, tokens and summaries are all under the test's
// control. A test calls `start`, moves the virtual clock with `advance`, and reads the outcome
// from the status and the published messages. Each step runs the loop afterwards, so the client
// has reacted before the test looks. The fixed jitter seed keeps the backoff delays repeatable.
inline ClientConfig test_config() {
  ClientConfig config;
  config.api_base = "https://cloud.test";
  config.agent_version = "0.1.44153";
  config.jitter_seed = 42;
  return config;
}

struct Harness {
  explicit Harness(ClientConfig config = test_config()) : client(parts(std::move(config))), handle(client.handle()) {}
  // Aborts a client that is still running, then runs the loop so that its task can unwind while
  // the members it uses still exist.
  ~Harness() {
    if (running && !running->done()) running->abort();
    loop.run();
  }

  ClientParts parts(ClientConfig config) {
    return ClientParts{std::move(config), &clock, connector, api, tokens, summaries, unsent, inbound};
  }
  void start() {
    running.emplace(loop.start(client.run()));
    loop.run();
  }
  void advance(std::int64_t ms) {
    clock.advance(ms);
    loop.run();
  }
  // Waits out the backoff the client is in.
  void wait_out_backoff() {
    // A failed assertion returns from this helper only; the calling test goes on without the clock
    // having moved.
    ASSERT_EQ(status().kind, ConnectionStatus::Kind::Offline);
    advance(static_cast<std::int64_t>(status().retry_in_ms));
  }
  ConnectionStatus status() { return handle.status().get(); }
  // The types of the messages published on the inbound broadcast so far.
  std::vector<std::string> delivered() {
    // Drains what is new and adds it to `types`, so each call returns the whole list since the
    // start, not just the latest messages.
    while (auto item = received.try_recv()) {
      if (auto* message = std::get_if<ServerMessage>(&*item)) types.emplace_back(message_type(*message));
    }
    return types;
  }

  async::VirtualClock clock{1'767'225'600'000, 0};
  async::testing::Loop loop;
  log::ScopedCapture logs;
  std::shared_ptr<ScriptedConnector> connector = std::make_shared<ScriptedConnector>();
  std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
  std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
  std::shared_ptr<FakeSummaries> summaries = std::make_shared<FakeSummaries>();
  std::shared_ptr<CollectedReports> unsent = std::make_shared<CollectedReports>();
  async::BroadcastSender<ServerMessage> inbound = async::broadcast<ServerMessage>(64);
  // Subscribed during construction, before the client can run, so no message published by the
  // client comes ahead of the subscription.
  async::BroadcastReceiver<ServerMessage> received = inbound.subscribe();
  std::vector<std::string> types;
  // Built from the members above through `parts`, so it must stay declared after them.
  ControlClient client;
  ClientHandle handle;
  std::optional<async::testing::Started<void>> running;
};

// Only the last byte varies; the two fixed bytes mark a version 7 UUID of the standard variant.
// `game(1)` is 00000000-0000-7000-8000-000000000001.
inline Uuid game(std::uint8_t n) {
  Uuid::Bytes bytes{};
  bytes[6] = 0x70;
  bytes[8] = 0x80;
  bytes[15] = n;
  return Uuid(bytes);
}

}  // namespace qv::control_channel::testing
