// testing/kit_package.cpp - zipping and signing kit packages with the real tools.
#include "qv/testing/kit_package.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "qv/kits_core/signature.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::testing {
namespace {

// Lays out a kit in a temporary folder, has the zip program pack it and signs the result. The
// manifest takes its sizes and digests from the same in-memory contents that are then written as
// files. The archive is read back once it is finished, because its size and digest describe the
// zipped bytes, and signing comes last because the signed message contains that digest.
std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote added and a new part opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

void write(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // One check covers opening and writing, since a stream that failed to open stays failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string manifest(const KitPackageDraft& draft) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const KitPackageFile& file : draft.files) {
    files.push_back({{"path", file.path}, {"sha256", sha256_hex(file.content)}, {"size", file.content.size()}});
  }
  nlohmann::ordered_json out = {{"schema", "quorvane-kit/v1"}, {"game_id", draft.game_id}, {"slug", draft.slug},
                                {"name", draft.name},           {"version", draft.version}, {"target", draft.target},
                                {"git_commit", nullptr}};
  // A draft without an entry still gets the key, with null as its value.
  out["entry"] = draft.entry ? nlohmann::ordered_json(*draft.entry) : nlohmann::ordered_json(nullptr);
  out["requires"] = nlohmann::ordered_json::array();
  out["files"] = files;
  return out.dump();
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xaf gives "af", and the 32 digest bytes give 64 characters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}

BuiltKit KitPackager::build(const KitPackageDraft& draft, const std::filesystem::path& zip_path) const {
  TempFolder work("qv-kit-package-");
  write(work.path() / "quorvane-kit.json", manifest(draft));
  // The names go to zip in a list file: a package may hold more files than a command line takes.
  std::string names = "quorvane-kit.json\n";
  for (const KitPackageFile& file : draft.files) {
    write(work.path() / "files" / file.path, file.content);
    // Zip reads one name per line, so a path must not contain a newline.
    names += "files/" + file.path + "\n";
  }
  write(work.path() / "names.txt", names);
  // The command changes into the work folder, where a relative target would point somewhere else.
  const std::filesystem::path target = std::filesystem::absolute(zip_path);
  std::filesystem::create_directories(target.parent_path());
  // Zip adds to an archive that already exists, so files of an earlier build would stay in it.
  std::filesystem::remove(target);
  // Running inside the work folder makes the archive's names start at the manifest and "files/".
  // The list itself is not among the names, so it stays out.
  const std::string command = "cd " + shell_quoted(work.path().string()) + " && zip -q -X -@ " +
                              shell_quoted(target.string()) + " < names.txt >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("zip failed: " + command);

  BuiltKit built;
  built.zip = target;
  const std::string bytes = read(target);
  built.size_bytes = bytes.size();
  built.sha256 = sha256_hex(bytes);
  built.signature = signer_.sign_file(
      target, kits_core::kit_signed_message({draft.game_id, draft.version, draft.target, built.sha256}));
  return built;
}

}  // namespace qv::testing
