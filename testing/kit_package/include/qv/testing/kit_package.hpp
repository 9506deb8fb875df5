// qv/testing/kit_package.hpp - a signed kit package, as the kit CDN would publish it.
//
//   qv::testing::KitPackager packager;
//   const qv::testing::BuiltKit kit = packager.build(draft, folder / "web-kit.zip");
//   ... serve kit.zip, publish kit.sha256, kit.size_bytes, kit.signature; trust
//   packager.public_key_file() ...
//
// The package is "quorvane-kit.json" (schema "quorvane-kit/v1", the draft's values and each
// file's size and SHA-256) plus "files/<path>" for each file, zipped by the zip program; the
// signature is minisign's, prehashed, whose trusted comment names the game, version, target and
// package digest as the agent requires.
//
// Lives on: the thread that owns it. Errors: std::runtime_error when a tool or a file fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qv/testing/minisign_tool.hpp"

namespace qv::testing {

struct KitPackageFile {
  std::string path;  // relative, "/"-separated
  std::string content;
};

struct KitPackageDraft {
  std::string game_id;
  std::string slug;
  std::string name = "Kit de prueba";
  std::string version = "1.0.0";
  std::string target = "web";
  std::optional<std::string> entry;
  std::vector<KitPackageFile> files;
};

struct BuiltKit {
  std::filesystem::path zip;
  std::uint64_t size_bytes = 0;
  std::string sha256;     // lower-case hex
  std::string signature;  // the minisign signature file's text
};

class KitPackager {
 public:
  // The minisign public-key file whose key signs every package built here.
  [[nodiscard]] std::string public_key_file() const { return signer_.public_key_file(); }
  // Zips the draft into `zip_path` (replacing it) and signs it.
  [[nodiscard]] BuiltKit build(const KitPackageDraft& draft, const std::filesystem::path& zip_path) const;

 private:
  MinisignTool signer_;
};

// SHA-256 of bytes, lower-case hex.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

}  // namespace qv::testing
