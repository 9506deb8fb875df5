// tests/scripted_transport.hpp - stand-ins for the network under the client, driven by a test.
//
// `ScriptedConnector` answers each connect with the next scripted step: an error, a socket whose
// frames the test pushes, or no answer at all. `ScriptedApi` answers each poll with the next
// answer the test queues (a poll waits until there is one) and records every post. Tokens and
// summaries come from small fakes. Everything runs on the test's single-threaded loop.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/async/queue.hpp"
#include "qv/control_channel/client.hpp"
#include "qv/control_channel/envelope.hpp"

namespace qv::control_channel::testing {

// The server's side of one scripted socket.
struct SocketScript {
  SocketScript() {
    auto [tx, rx] = async::bounded<WsFrame>(256);
    to_client.emplace(std::move(tx));
    frames.emplace(std::move(rx));
  }
  void push_text(std::string text) { static_cast<void>(to_client->try_send(WsFrame{WsFrame::Kind::Text, std::move(text), {}})); }
  void push_close(std::optional<std::uint16_t> code) {
    static_cast<void>(to_client->try_send(WsFrame{WsFrame::Kind::Close, {}, code}));
  }
  void push_end() { static_cast<void>(to_client->try_send(WsFrame{WsFrame::Kind::End, {}, {}})); }
  void server_hello() {
    push_text(R"({"v":1,"type":"hello","id":"s","data":{"server_time":"2026-01-01T00:00:00Z","config_versions":{},"roblox_sessions":[]}})");
  }
  // The types of the texts the client sent.
  [[nodiscard]] std::vector<std::string> sent_types() const {
    std::vector<std::string> types;
    for (const auto& text : sent) {
      auto start = text.find(R"("type":")") + 8;
      types.push_back(text.substr(start, text.find('"', start) - start));
    }
    return types;
  }

  std::optional<async::QueueSender<WsFrame>> to_client;
  std::optional<async::QueueReceiver<WsFrame>> frames;
  std::vector<std::string> sent;
  std::optional<std::pair<std::uint16_t, std::string>> closed;
  bool fail_sends = false;
};

class ScriptedSocket final : public WsSocket {
 public:
  explicit ScriptedSocket(std::shared_ptr<SocketScript> script) : script_(std::move(script)) {}
  async::QueueReceiver<WsFrame>& frames() override { return *script_->frames; }
  boost::asio::awaitable<bool> send_text(std::string text) override {
    if (script_->fail_sends) co_return false;
    script_->sent.push_back(std::move(text));
    co_return true;
  }
  boost::asio::awaitable<void> close(std::uint16_t code, std::string reason) override {
    script_->closed.emplace(code, std::move(reason));
    co_return;
  }

 private:
  std::shared_ptr<SocketScript> script_;
};

struct ConnectStep {
  std::optional<WsError> error;           // fail with this
  std::shared_ptr<SocketScript> socket;   // or connect to this
  // Neither: never answer (until cancelled).
};

class ScriptedConnector final : public WsConnector {
 public:
  // Connects to a new socket (returned for the test to drive).
  std::shared_ptr<SocketScript> accept() {
    auto script = std::make_shared<SocketScript>();
    steps.push_back({std::nullopt, script});
    return script;
  }
  void fail(WsError error) { steps.push_back({std::move(error), nullptr}); }
  void hang() { steps.push_back({}); }

  boost::asio::awaitable<std::expected<std::unique_ptr<WsSocket>, WsError>> connect(WsRequest request) override {
    requests.push_back(std::move(request));
    ConnectStep step;
    if (!steps.empty()) {
      step = std::move(steps.front());
      steps.pop_front();
    } else {
      step.error = WsError::network("no script");
    }
    if (step.error) co_return std::unexpected(*step.error);
    if (step.socket) co_return std::make_unique<ScriptedSocket>(step.socket);
    auto never = async::bounded<int>(1);
    auto nothing = co_await never.second.recv();
    static_cast<void>(nothing);
    co_return std::unexpected(WsError::network("unreachable"));
  }

  std::deque<ConnectStep> steps;
  std::vector<WsRequest> requests;
};

using Answer = std::expected<std::vector<ServerMessage>, ControlApiError>;

inline ControlApiError http_error(std::uint16_t status) {
  ControlApiError error;
  error.kind = ControlApiError::Kind::Http;
  error.status = status;
  return error;
}

class ScriptedApi final : public PollApi {
 public:
  ScriptedApi() {
    auto [tx, rx] = async::unbounded<Answer>();
    poll_answers.emplace(std::move(tx));
    polls_rx.emplace(std::move(rx));
  }

  boost::asio::awaitable<Answer> poll(std::string token, std::uint32_t wait_s) override {
    poll_tokens.push_back(token);
    last_wait_s = wait_s;
    std::optional<Answer> answer = co_await polls_rx->recv();
    if (!answer) co_return std::unexpected(ControlApiError{ControlApiError::Kind::Network, "closed", 0, {}, nullptr});
    co_return std::move(*answer);
  }

  boost::asio::awaitable<Answer> post_messages(std::string token, std::vector<std::string> envelopes) override {
    post_tokens.push_back(std::move(token));
    posts.push_back(std::move(envelopes));
    if (post_answers.empty()) co_return std::vector<ServerMessage>{};
    Answer answer = std::move(post_answers.front());
    post_answers.pop_front();
    co_return answer;
  }

  // The type of each message of each post.
  [[nodiscard]] std::vector<std::vector<std::string>> post_types() const {
    std::vector<std::vector<std::string>> all;
    for (const auto& post : posts) {
      std::vector<std::string> types;
      for (const auto& text : post) {
        auto start = text.find(R"("type":")") + 8;
        types.push_back(text.substr(start, text.find('"', start) - start));
      }
      all.push_back(std::move(types));
    }
    return all;
  }

  std::optional<async::QueueSender<Answer>> poll_answers;
  std::optional<async::QueueReceiver<Answer>> polls_rx;
  std::deque<Answer> post_answers;
  std::vector<std::string> poll_tokens;
  std::vector<std::string> post_tokens;
  std::vector<std::vector<std::string>> posts;
  std::uint32_t last_wait_s = 0;
};

class FakeTokens final : public TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, SessionError>> access_token() override {
    ++access_calls;
    if (!access_script.empty()) {
      std::optional<SessionError> error = access_script.front();
      access_script.pop_front();
      if (error) co_return std::unexpected(*error);
    }
    co_return current;
  }
  boost::asio::awaitable<std::expected<std::string, SessionError>> refresh_access_token() override {
    ++refresh_calls;
    if (refresh_error) co_return std::unexpected(*refresh_error);
    if (!refreshed.empty()) {
      current = refreshed.front();
      refreshed.pop_front();
    }
    co_return current;
  }

  std::string current = "token-1";
  std::deque<std::string> refreshed;  // what each refresh hands out; none left: the current one
  std::deque<std::optional<SessionError>> access_script;  // per call: fail with this, or none
  std::optional<SessionError> refresh_error;
  int access_calls = 0;
  int refresh_calls = 0;
};

class FakeSummaries final : public SummaryProvider {
 public:
  Hello hello() override { return Hello{"0.1.44153", std::nullopt, config_versions}; }
  Summary summary() override { return Summary{std::nullopt, LiveCounters{}, game_ids, false}; }

  ConfigVersions config_versions;
  std::vector<Uuid> game_ids;
};

class CollectedReports final : public UnsentReports {
 public:
  void put_back(std::vector<OutboundMessage> reports) override {
    for (auto& report : reports) kinds.emplace_back(kind(report));
  }
  std::vector<std::string> kinds;
};

}  // namespace qv::control_channel::testing
