// qv/kits_core/manifest.hpp - "quorvane-kit.json": the manifest a kit archive carries.
//
// The manifest is a JSON object of exactly ten keys (schema, game_id, slug, name, version, target,
// git_commit, entry, requires, files); each file is an object of exactly path, sha256 and size. A key
// outside these lists, or a key given twice, fails the read with the JSON reader's text.
// `validate_kit_manifest` then checks the values, first failure wins:
//   schema "quorvane-kit/v1"; game_id; slug; name 1-80 characters; version; git_commit when
//   present; requires without repeats; files 1-500, every sha256 and size (size at most 90 MiB)
//   before any path, then the path rules; entry: for web required, 1-200 characters and one of the
//   files' paths, for gtav and fivem absent or null.
//
// Lives on: any thread (plain values, pure functions).
// Errors: qv::kits_core::KitError (ManifestInvalid with the key or the reader's text, InvalidPath).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/kits_core/checks.hpp"
#include "qv/kits_core/error.hpp"

namespace qv::kits_core {

inline constexpr std::string_view kManifestSchema = "quorvane-kit/v1";
inline constexpr std::size_t kMaxManifestFiles = 500;

struct ManifestFile {
  std::string path;  // relative, "/"-separated
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

struct KitManifest {
  std::string schema;
  std::string game_id;
  std::string slug;
  std::string name;
  std::string version;
  KitTarget target = KitTarget::Web;
  std::optional<std::string> git_commit;
  std::optional<std::string> entry;
  std::vector<Requirement> requires_;
  std::vector<ManifestFile> files;

  friend bool operator==(const KitManifest&, const KitManifest&) = default;
};

// Parses the manifest text (no value checks). Failure: ManifestInvalid with the JSON reader's text.
[[nodiscard]] std::expected<KitManifest, KitError> parse_kit_manifest(std::string_view text);

[[nodiscard]] std::expected<void, KitError> validate_kit_manifest(const KitManifest& manifest);

}  // namespace qv::kits_core
