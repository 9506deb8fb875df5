// tests/support/key_pair.hpp - a throw-away minisign key pair made by the minisign tool.
//
// Lives on: the test's thread; the folder is removed with the object.
#pragma once

#include <filesystem>
#include <string>

namespace qv::app::shell_config::testing {

class TestKeyPair {
 public:
  // Runs "minisign -G" without a password in a new temporary folder; throws when it fails.
  TestKeyPair();
  ~TestKeyPair();
  TestKeyPair(const TestKeyPair&) = delete;
  TestKeyPair& operator=(const TestKeyPair&) = delete;

  // The text of the public-key file, as minisign wrote it.
  [[nodiscard]] const std::string& public_key_file() const noexcept { return public_key_file_; }

 private:
  std::filesystem::path dir_;
  std::string public_key_file_;
};

// The text of a file; throws when it cannot be read.
[[nodiscard]] std::string read_text(const std::filesystem::path& path);

}  // namespace qv::app::shell_config::testing
