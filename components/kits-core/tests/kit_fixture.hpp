// Test support for kits: temporary folders, files, folder snapshots, real zip archives made with
// `zip`, minisign key pairs and signatures made with `minisign`, and manifests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/kits_core/error.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::kits_core {
// Readable failures in test output.
void PrintTo(const KitError& error, std::ostream* out);
void PrintTo(SignatureFailure failure, std::ostream* out);
}  // namespace qv::kits_core

namespace qv::kits_core::testing {

// A fresh folder under the system's temporary folder, deleted with everything in it at the end:
// named "qv-kits-...", mode 0700, and permissions a test took away do not stop the clean-up.
class TempDir : public ::qv::testing::TempFolder {
 public:
  TempDir() : ::qv::testing::TempFolder("qv-kits-", {.owner_only = true, .regain_access = true}) {}
};

void write_file(const std::filesystem::path& path, std::string_view content);
[[nodiscard]] std::string read_file(const std::filesystem::path& path);
[[nodiscard]] std::string sha256_hex(std::string_view content);

// Every entry below `root`, by relative path: file content as "file:<content>", folders "dir",
// links "link:<target>". Links are not followed.
using Tree = std::map<std::string, std::string>;
[[nodiscard]] Tree snapshot(const std::filesystem::path& root);
// The same, without entries whose first component starts with `prefix` (staging folders).
[[nodiscard]] Tree snapshot_without(const std::filesystem::path& root, std::string_view prefix);

// Runs a shell command; the test fails when it exits non-zero.
void run(const std::string& command);
[[nodiscard]] std::string shell_quote(std::string_view text);

struct KitFileDraft {
  std::string path;     // the manifest path
  std::string content;  // written as archive entry "files/" + path
};

struct ManifestDraft {
  std::string game_id = "0190f7a2-1c2b-7d3e-8f40-123456789abc";
  std::string slug = "my-kit";
  std::string name = "Mi kit";
  std::string version = "1.0.0";
  std::string target = "gtav";
  std::optional<std::string> entry;
  std::vector<KitFileDraft> files;
};

// The manifest JSON of a draft (declared sizes and digests taken from the contents).
[[nodiscard]] std::string manifest_json(const ManifestDraft& draft);

// Builds a zip at `zip_path` with "quorvane-kit.json" = `manifest_text`, the files as
// "files/<path>", and any `extra` entries (name -> content; a name ending in "/" is a folder entry).
void make_zip(const std::filesystem::path& zip_path, std::string_view manifest_text,
              const std::vector<KitFileDraft>& files, const std::map<std::string, std::string>& extra = {});

// A passwordless minisign key pair in its own folder.
class Signer {
 public:
  Signer();
  [[nodiscard]] std::string public_key() const;  // the 56-character Base64 line
  [[nodiscard]] std::string public_key_file() const;
  // The signature file's text; `legacy` signs the raw file instead of its BLAKE2b-512 digest.
  [[nodiscard]] std::string sign(const std::filesystem::path& file, std::string_view trusted_comment,
                                 bool legacy = false) const;

 private:
  TempDir dir_;
};

}  // namespace qv::kits_core::testing
