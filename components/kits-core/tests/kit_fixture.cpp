// Test support for kits: folders, snapshots, zip archives and minisign signatures.
#include "kit_fixture.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace qv::kits_core {

// Builds the real inputs that the kit tests run on and reads back what they leave on disk.
// Manifests get their digests and sizes from the draft's contents, so a draft and its archive
// agree unless a test makes them differ. Archives, keys and signatures come from the zip and
// minisign commands, which must be installed; their arguments go through shell_quote and the
// commands through run. Scratch files live in TempDir folders that vanish with their owner.
void PrintTo(const KitError& error, std::ostream* out) { *out << code_name(error.code) << " \"" << error.message() << "\""; }
void PrintTo(SignatureFailure failure, std::ostream* out) { *out << signature_failure_name(failure); }

}  // namespace qv::kits_core

namespace qv::kits_core::testing {

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A fatal assertion returns only from this function; the calling test records the failure but
  // carries on.
  ASSERT_TRUE(out.good()) << path;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string sha256_hex(std::string_view content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // EVP_Digest sets length to 32 for SHA-256, so the result has 64 digits. The high half of a byte
  // comes first: 0x0A becomes "0a".
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

// The prefix is a control character that ordinary names don't start with, so nothing is left out.
Tree snapshot(const std::filesystem::path& root) { return snapshot_without(root, "\x01"); }

// An empty prefix would match each entry and give an empty tree.
Tree snapshot_without(const std::filesystem::path& root, std::string_view prefix) {
  Tree tree;
  std::error_code error;
  // A root that doesn't exist gives an empty tree instead of an exception, so a test can compare
  // the state before an installation.
  if (!std::filesystem::exists(std::filesystem::symlink_status(root, error))) return tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string relative = std::filesystem::relative(it->path(), root).string();
    if (relative.starts_with(prefix)) {
      // Keeps the walk out of a skipped folder. A link to a folder is not entered by the iterator
      // in the first place.
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    // Describes the link itself, so a link to a folder is recorded as "link:" with its target and
    // not as "dir".
    const auto status = it->symlink_status();
    if (std::filesystem::is_symlink(status)) {
      tree[relative] = "link:" + std::filesystem::read_symlink(it->path()).string();
    } else if (std::filesystem::is_directory(status)) {
      tree[relative] = "dir";
    } else {
      tree[relative] = "file:" + read_file(it->path());
    }
  }
  return tree;
}

void run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(status, 0) << command;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

std::string manifest_json(const ManifestDraft& draft) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const KitFileDraft& file : draft.files) {
    files.push_back({{"path", file.path}, {"sha256", sha256_hex(file.content)}, {"size", file.content.size()}});
  }
  nlohmann::ordered_json manifest = {
      {"schema", "quorvane-kit/v1"}, {"game_id", draft.game_id}, {"slug", draft.slug},
      {"name", draft.name},           {"version", draft.version}, {"target", draft.target},
      {"git_commit", nullptr},
  };
  // A draft without an entry still writes the key, with the value null.
  manifest["entry"] = draft.entry ? nlohmann::ordered_json(*draft.entry) : nlohmann::ordered_json(nullptr);
  manifest["requires"] = nlohmann::ordered_json::array();
  manifest["files"] = files;
  return manifest.dump();
}

void make_zip(const std::filesystem::path& zip_path, std::string_view manifest_text,
              const std::vector<KitFileDraft>& files, const std::map<std::string, std::string>& extra) {
  TempDir work;
  std::vector<std::string> names = {"quorvane-kit.json"};
  write_file(work.path() / "quorvane-kit.json", manifest_text);
  for (const KitFileDraft& file : files) {
    write_file(work.path() / "files" / file.path, file.content);
    names.push_back("files/" + file.path);
  }
  for (const auto& [name, content] : extra) {
    // The slash decides between an empty folder and a file. Since zip runs without recursion, a
    // folder name adds just that folder's own entry.
    if (name.ends_with('/')) {
      std::filesystem::create_directories(work.path() / name);
    } else {
      write_file(work.path() / name, content);
    }
    names.push_back(name);
  }
  // Running inside the work folder makes the stored names relative, such as "files/a.lua". The zip
  // path must be absolute because the cd would change what a relative one means.
  std::string command = "cd " + shell_quote(work.path().string()) + " && zip -q -X " +
                        shell_quote(std::filesystem::absolute(zip_path).string());
  for (const std::string& name : names) command += " " + shell_quote(name);
  // zip adds to an archive that already exists, so entries from an earlier call would otherwise
  // stay in it.
  std::filesystem::remove(zip_path);
  run(command);
}

Signer::Signer() {
  // -W makes a key without a password, so neither this command nor sign() stops to ask for one.
  run("minisign -G -W -p " + shell_quote((dir_.path() / "kit.pub").string()) + " -s " +
      shell_quote((dir_.path() / "kit.key").string()));
}

std::string Signer::public_key_file() const { return read_file(dir_.path() / "kit.pub"); }

std::string Signer::public_key() const {
  const std::string text = public_key_file();
  const std::size_t line = text.find('\n');
  // Skips the comment on the first line. Without a line break, npos + 1 wraps to 0 and the whole
  // text is kept.
  std::string key = text.substr(line + 1);
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  return key;
}

std::string Signer::sign(const std::filesystem::path& file, std::string_view trusted_comment, bool legacy) const {
  const std::filesystem::path signature = dir_.path() / "out.minisig";
  // Calls on one Signer share this output file. Removing it first means a failed run gives an
  // empty text, not the previous signature.
  std::filesystem::remove(signature);
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quote((dir_.path() / "kit.key").string()) +
      " -m " + shell_quote(file.string()) + " -x " + shell_quote(signature.string()) + " -t " +
      shell_quote(trusted_comment));
  return read_file(signature);
}

}  // namespace qv::kits_core::testing
