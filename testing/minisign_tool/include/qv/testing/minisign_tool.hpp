// qv/testing/minisign_tool.hpp - a passwordless minisign key pair in a temporary folder, and
// signatures made with it by the minisign program ("minisign -G -W", "minisign -S").
//
// Signing with the real tool keeps tests of the signature checks independent of our own reader.
// Lives on: the test thread that owns it. Errors: std::runtime_error when the tool fails.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "qv/testing/temp_folder.hpp"

namespace qv::testing {

class MinisignTool {
 public:
  MinisignTool();

  // The public-key file as minisign wrote it: the comment line and the key line.
  [[nodiscard]] std::string public_key_file() const;

  // The signature file of `file`: prehashed, or over the raw bytes with `legacy`.
  [[nodiscard]] std::string sign_file(const std::filesystem::path& file, std::string_view trusted_comment,
                                      bool legacy = false) const;
  // The same for bytes, written to a file in the tool's folder first.
  [[nodiscard]] std::string sign(std::span<const unsigned char> bytes, std::string_view trusted_comment,
                                 bool legacy = false) const;

 private:
  TempFolder dir_{"qv-minisign-"};
};

}  // namespace qv::testing
