// qv/kits_core/file_system.hpp - the file operations kit installation and removal use, as a port.
//
// Kits land in folders the user also uses, so every operation here refuses to follow a symbolic
// link below the folder it is given: `entry_type` and `identity` describe a link itself, files are
// opened and created with no link followed at their last component, `remove_tree` deletes links, not
// what they point to, and `rename_no_replace` never overwrites an entry that appeared meanwhile.
// `LocalFileSystem` is the real implementation; tests wrap it to inject failures at any call.
//
// Lives on: any thread; an implementation holds no state of its own (calls may block on disk I/O,
// so callers run them on the blocking pool).
// Errors: std::error_code from the operating system (kits turn them into KitError with io_error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace qv::kits_core {

enum class EntryType : std::uint8_t { None, Regular, Directory, Symlink, Other };

// Which entry a path names: equal identities are one entry, whatever the names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Up to buffer.size() bytes; 0 at the end of the file.
  [[nodiscard]] virtual std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> buffer) = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of `bytes`.
  [[nodiscard]] virtual std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes) = 0;
  // Flushes the content to stable storage.
  [[nodiscard]] virtual std::expected<void, std::error_code> sync() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The entry itself (a link is Symlink); None when nothing is there.
  [[nodiscard]] virtual std::expected<EntryType, std::error_code> entry_type(const std::filesystem::path& path) = 0;
  // Following links; None when nothing is there or a link dangles.
  [[nodiscard]] virtual std::expected<EntryType, std::error_code> followed_type(const std::filesystem::path& path) = 0;
  // The entry itself; none when nothing is there.
  [[nodiscard]] virtual std::expected<std::optional<FileIdentity>, std::error_code> identity(
      const std::filesystem::path& path) = 0;
  // With all missing parents (mode 0777 before the umask); an existing folder is success.
  [[nodiscard]] virtual std::expected<void, std::error_code> create_directories(const std::filesystem::path& path) = 0;
  // One folder (0777 before the umask); fails when anything exists there.
  [[nodiscard]] virtual std::expected<void, std::error_code> create_directory(const std::filesystem::path& path) = 0;
  // Names of the folder's entries, "." and ".." left out.
  [[nodiscard]] virtual std::expected<std::vector<std::string>, std::error_code> list_directory(
      const std::filesystem::path& path) = 0;
  // A regular file for reading; a link at the path fails.
  [[nodiscard]] virtual std::expected<std::unique_ptr<InputFile>, std::error_code> open_read(
      const std::filesystem::path& path) = 0;
  // Creates or truncates a regular file (0666 before the umask); a link at the path fails.
  [[nodiscard]] virtual std::expected<std::unique_ptr<OutputFile>, std::error_code> create_file(
      const std::filesystem::path& path) = 0;
  // A regular file for appending, created when missing (0666 before the umask); a link at the path fails.
  [[nodiscard]] virtual std::expected<std::unique_ptr<OutputFile>, std::error_code> open_append(
      const std::filesystem::path& path) = 0;
  // The length of the regular file at the path (links not followed).
  [[nodiscard]] virtual std::expected<std::uint64_t, std::error_code> file_size(const std::filesystem::path& path) = 0;
  // Renames within one file system; fails when `to` exists.
  [[nodiscard]] virtual std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                                               const std::filesystem::path& to) = 0;
  // Removes a file or a link (never a folder).
  [[nodiscard]] virtual std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) = 0;
  // Removes a folder only when it is empty.
  [[nodiscard]] virtual std::expected<void, std::error_code> remove_empty_directory(
      const std::filesystem::path& path) = 0;
  // Removes the entry and, for a real folder, everything below it; links are removed, never entered.
  [[nodiscard]] virtual std::expected<void, std::error_code> remove_tree(const std::filesystem::path& path) = 0;
};

// The machine's own file system (POSIX calls).
class LocalFileSystem final : public FileSystem {
 public:
  std::expected<EntryType, std::error_code> entry_type(const std::filesystem::path& path) override;
  std::expected<EntryType, std::error_code> followed_type(const std::filesystem::path& path) override;
  std::expected<std::optional<FileIdentity>, std::error_code> identity(const std::filesystem::path& path) override;
  std::expected<void, std::error_code> create_directories(const std::filesystem::path& path) override;
  std::expected<void, std::error_code> create_directory(const std::filesystem::path& path) override;
  std::expected<std::vector<std::string>, std::error_code> list_directory(const std::filesystem::path& path) override;
  std::expected<std::unique_ptr<InputFile>, std::error_code> open_read(const std::filesystem::path& path) override;
  std::expected<std::unique_ptr<OutputFile>, std::error_code> create_file(const std::filesystem::path& path) override;
  std::expected<std::unique_ptr<OutputFile>, std::error_code> open_append(const std::filesystem::path& path) override;
  std::expected<std::uint64_t, std::error_code> file_size(const std::filesystem::path& path) override;
  std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                         const std::filesystem::path& to) override;
  std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) override;
  std::expected<void, std::error_code> remove_empty_directory(const std::filesystem::path& path) override;
  std::expected<void, std::error_code> remove_tree(const std::filesystem::path& path) override;
};

}  // namespace qv::kits_core
