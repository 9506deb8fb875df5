// qv/testing/agent_package.hpp - a signed agent package, as the release endpoint would publish it.
//
//   qv::testing::MinisignTool signer;
//   const qv::testing::AgentPackage package = qv::testing::agent_package(signer, version_folder, "0.1.44154");
//   ... serve package.bytes, publish package.signature; trust signer.public_key_file() ...
//
// The package is the zip of a version folder (zip_entries.hpp); the signature is minisign's,
// prehashed, its trusted comment naming the file and the version as the agent requires, sent as
// Base64 of the signature file.
//
// Lives on: the calling thread. Errors: std::runtime_error when a tool or a file fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "qv/testing/minisign_tool.hpp"

namespace qv::testing {

struct AgentPackage {
  std::string bytes;
  std::string signature;  // Base64 of the minisign signature file
};

// The signature of `bytes` for `version`.
[[nodiscard]] std::string sign_agent_package(const MinisignTool& signer, std::string_view bytes,
                                             std::string_view version);

// The zip of `version_folder`, signed for `version`.
[[nodiscard]] AgentPackage agent_package(const MinisignTool& signer, const std::filesystem::path& version_folder,
                                         std::string_view version);

}  // namespace qv::testing
