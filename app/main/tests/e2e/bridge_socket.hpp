// tests/e2e/bridge_socket.hpp - a test's WebSocket connection to the agent's test bridge.
//
// Reads the bridge's info file ({"port","token"}), connects to 127.0.0.1 with the bearer token
// and speaks the page's messages. Every read waits at most 10 s and then throws, so a missing
// answer fails the test instead of hanging it. Events that arrive while a reply is awaited are
// kept for `next_event`, and the other way round.
//
// Lives on: the test's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::app::main::e2e {

class BridgeSocket {
 public:
  explicit BridgeSocket(const std::filesystem::path& info_file);
  ~BridgeSocket();
  BridgeSocket(const BridgeSocket&) = delete;
  BridgeSocket& operator=(const BridgeSocket&) = delete;

  // Sends an invoke and returns its reply {"kind":"reply","id","ok","result"|"error"}.
  [[nodiscard]] nlohmann::json invoke(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Sends an invoke without waiting; its id, for `reply_to`.
  [[nodiscard]] std::uint64_t send_invoke(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  [[nodiscard]] nlohmann::json reply_to(std::uint64_t id);
  // The next event of that name: {"kind":"event","event","payload"}; events of other names before
  // it are dropped.
  [[nodiscard]] nlohmann::json next_event(const std::string& name);
  // The next event, whatever its name.
  [[nodiscard]] nlohmann::json next_any_event();

 private:
  [[nodiscard]] nlohmann::json read_one();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t next_id_ = 1;
  std::deque<nlohmann::json> replies_;
  std::deque<nlohmann::json> events_;
};

}  // namespace qv::app::main::e2e
