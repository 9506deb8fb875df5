// qv/voice_runtime/json_file.cpp - whole-file reading and replace-by-rename writing.
#include "qv/voice_runtime/json_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Reads whole files and replaces them in one step, reporting failures as VoiceError values. A
// write creates the folder if needed, fills a temporary file beside the target, syncs it and
// renames it over the target, so a reader sees either the old content or the new, not a mixture.
// The temporary file is removed when a step after opening it fails.
std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::string pretty_json(const json::OrderedValue& value) {
  // Indents by two spaces. The replace handler turns invalid UTF-8 into the replacement character,
  // where the default handler would throw.
  return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  // Appends to the full name, so presets.json gives presets.json.tmp. Staying in the same folder
  // keeps the rename within one filesystem. The name is fixed for each target, so concurrent
  // writers of one target must be kept apart by the caller.
  temp += ".tmp";
  return temp;
}

std::expected<std::optional<std::string>, VoiceError> read_file_if_exists(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is a normal answer, distinct from an existing empty file, which gives an
    // empty string.
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(VoiceError::from_io(std::error_code(errno, std::generic_category())));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(VoiceError::from_io(std::error_code(error, std::generic_category())));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::expected<void, VoiceError> ensure_private_folder(const std::filesystem::path& folder) {
  // Ends the recursion for relative paths: a/b leads to a and then to an empty path. A bare file
  // name has an empty parent as well.
  if (folder.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  if (auto parent = ensure_private_folder(folder.parent_path()); !parent) return parent;
  // Parents are made first, since mkdir creates one level. EEXIST is accepted because another
  // process may have created the folder after the check above. Existing folders keep their mode.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(VoiceError::from_io(std::error_code(errno, std::generic_category())));
  }
  return {};
}

std::expected<void, VoiceError> write_temp_file(const std::filesystem::path& temp, std::string_view bytes,
                                                bool private_file) {
  const auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return std::unexpected(VoiceError(Code::Io, fmt::format("{}: {}", temp.string(), system_text(error))));
  };
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file ? 0600 : 0644);
  if (fd < 0) return std::unexpected(VoiceError(Code::Io, fmt::format("{}: {}", temp.string(), system_text(errno))));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked. If 4 of 10 are taken, the next round starts at offset
    // 4 with 6 left; an interrupted call is repeated from the same offset.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // Must come before the rename; otherwise a crash could leave the target's name on data that had
  // not reached the disk.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  // close can still report a delayed write error, so its result decides whether the file may be
  // renamed.
  if (::close(fd) != 0) return fail(errno);
  return {};
}

std::expected<void, VoiceError> rename_into_place(const std::filesystem::path& temp,
                                                  const std::filesystem::path& target) {
  // On failure the target keeps its old content and just the temporary file is removed.
  if (::rename(temp.c_str(), target.c_str()) == 0) return {};
  const int error = errno;
  ::unlink(temp.c_str());
  return std::unexpected(
      VoiceError(Code::Io, fmt::format("{} → {}: {}", temp.string(), target.string(), system_text(error))));
}

std::expected<void, VoiceError> write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
  if (auto folder = ensure_private_folder(target.parent_path()); !folder) return folder;
  const auto temp = temp_path_for(target);
  if (auto written = write_temp_file(temp, bytes); !written) return written;
  return rename_into_place(temp, target);
}

std::expected<void, VoiceError> write_json_file(const std::filesystem::path& target, const json::OrderedValue& value) {
  return write_file_replacing(target, pretty_json(value));
}

}  // namespace qv::voice_runtime
