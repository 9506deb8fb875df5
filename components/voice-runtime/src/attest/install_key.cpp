// qv/voice_runtime/attest/install_key.cpp - loading and creating the installation key.
#include "qv/voice_runtime/attest/install_key.hpp"

#include "qv/voice_runtime/json_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Supplies the one secret key of the installation, creating its file on first use.
// installation_key answers from the cell's slot when it can, otherwise reads the hex file, and
// calls create_key only when no file exists. Processes that start together settle on a single key
// through an exclusive hard link. A malformed file is an error and is not replaced, since a new
// key would invalidate every MAC made with the old one.
std::expected<Key32, VoiceError> read_key(const std::filesystem::path& path, std::string_view contents) {
  auto key = parse_hex32(contents);
  if (!key) return std::unexpected(VoiceError(Code::Io, fmt::format("clave de instalación inválida: {}", path.string())));
  return *key;
}

std::expected<Key32, VoiceError> random_key() {
  Key32 key{};
  std::size_t filled = 0;
  while (filled < key.size()) {
    const ssize_t n = ::getrandom(key.data() + filled, key.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return std::unexpected(
          VoiceError(Code::Io, fmt::format("rng: {}", std::error_code(errno, std::generic_category()).message())));
    }
    // getrandom may deliver fewer bytes than asked: after 20 of 32, the next pass requests the
    // remaining 12.
    filled += static_cast<std::size_t>(n);
  }
  return key;
}

// Writes a fresh key beside the target and links it in; EEXIST means another process won.
std::expected<Key32, VoiceError> create_key(const std::filesystem::path& path) {
  auto key = random_key();
  if (!key) return key;
  if (auto folder = ensure_private_folder(path.parent_path()); !folder) return std::unexpected(folder.error());
  // The suffix is appended to the name itself, so the temporary file stays in the same folder, as
  // a hard link needs the same filesystem.
  auto temp = path;
  temp += fmt::format(".{}.tmp", ::getpid());
  if (auto written = write_temp_file(temp, to_hex(*key), true); !written) return std::unexpected(written.error());
  // link refuses to overwrite an existing target, whereas rename would replace another process's
  // key. The target also appears with its contents complete.
  const int linked = ::link(temp.c_str(), path.c_str());
  // Kept before unlink, which may change errno.
  const int error = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return key;
  if (error != EEXIST) return std::unexpected(VoiceError::from_io(std::error_code(error, std::generic_category())));
  auto winner = read_file_if_exists(path);
  if (!winner) return std::unexpected(winner.error());
  if (!*winner || !parse_hex32(**winner)) return std::unexpected(VoiceError(Code::Io, "clave de instalación inválida"));
  return *parse_hex32(**winner);
}

}  // namespace

std::expected<Key32, VoiceError> installation_key(InstallKeyCell& cell) {
  auto loaded = cell.slot().with([&](std::optional<Key32>& slot) -> std::expected<Key32, VoiceError> {
    if (slot) return *slot;
    auto contents = read_file_if_exists(cell.path());
    if (!contents) return std::unexpected(contents.error());
    auto key = *contents ? read_key(cell.path(), **contents) : create_key(cell.path());
    // Only a success fills the slot, so a failed load is tried again on the next call.
    if (key) slot = *key;
    return key;
  });
  if (!loaded) return std::unexpected(VoiceError(Code::Io, "clave envenenada"));
  return *loaded;
}

}  // namespace qv::voice_runtime
