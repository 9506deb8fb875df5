// tests/support/bridge_client.hpp - a test's WebSocket client of the test bridge.
//
// Connects to 127.0.0.1 with "Authorization: Bearer <token>" and speaks the page's messages. Reads
// wait at most 10 s (then throw), so a missing answer fails the test instead of hanging it.
//
// Lives on: the test's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::shell::testing {

struct BridgeInfo {
  std::uint16_t port = 0;
  std::string token;
};

// Reads {"port","token"} from the bridge's info file.
[[nodiscard]] BridgeInfo read_bridge_info(const std::filesystem::path& file);

class BridgeClient {
 public:
  // The HTTP status of a refused handshake, or 0 for a failure without one.
  struct Refused {
    unsigned status = 0;
    std::string what;
  };

  // `authorization` is the header's whole value; nothing sends no header.
  [[nodiscard]] static std::expected<std::unique_ptr<BridgeClient>, Refused> connect(
      std::uint16_t port, std::optional<std::string> authorization);
  [[nodiscard]] static std::unique_ptr<BridgeClient> connect(const BridgeInfo& info);

  ~BridgeClient();

  void send(const nlohmann::json& message);
  void send_text(const std::string& text);
  void invoke(std::uint64_t id, const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  void emit(const std::string& event, const nlohmann::json& payload);

  // The next message of any kind, as text and read.
  [[nodiscard]] std::string next_text();
  [[nodiscard]] nlohmann::json next();
  // The next reply; events that arrive first are kept for next_event.
  [[nodiscard]] nlohmann::json next_reply();
  // The next event named `name`; other events are skipped, replies kept for next_reply.
  [[nodiscard]] nlohmann::json next_event(const std::string& name);

 private:
  struct Impl;
  explicit BridgeClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::deque<nlohmann::json> replies_;
  std::deque<nlohmann::json> events_;
};

}  // namespace qv::shell::testing
