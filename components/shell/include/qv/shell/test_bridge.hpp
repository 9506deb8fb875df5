// qv/shell/test_bridge.hpp - a loopback WebSocket through which tests act as the page.
//
// The bridge listens on 127.0.0.1 at a free port and writes {"port":N,"token":"<64 hex digits>"}
// to a file only the user can read (mode 0600). A client connects with the header
// "Authorization: Bearer <token>"; a connection without it, or with another token, is refused with
// HTTP 401. Each accepted connection is a page of the window "main": its text messages are the
// page's messages and it receives what the page would (see qv/shell/page_channel.hpp). The bridge
// exists only when a test asks for it, through the environment variable QV_TEST_BRIDGE_FILE (the
// file's path), which release packaging never sets.
//
// Lives on: its own thread "shell-bridge"; start and destroy it on one thread, and destroy it
// before the shell.
// Errors: qv::shell::Error (Code::BridgeFailed).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "qv/shell/error.hpp"

namespace qv::shell {

class ShellHost;

inline constexpr std::string_view kTestBridgeFileVariable = "QV_TEST_BRIDGE_FILE";

// The path in QV_TEST_BRIDGE_FILE, or nothing when it is unset or empty.
[[nodiscard]] std::optional<std::filesystem::path> test_bridge_file_from_environment();

class TestBridge {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<TestBridge>, Error> start(ShellHost& shell,
                                                                               const std::filesystem::path& info_file);
  ~TestBridge();  // closes every connection and joins the bridge's thread
  TestBridge(const TestBridge&) = delete;
  TestBridge& operator=(const TestBridge&) = delete;

  [[nodiscard]] std::uint16_t port() const;

  struct Impl;

 private:
  explicit TestBridge(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::shell
