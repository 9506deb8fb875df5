// Test support: file-system ports that wrap the real one to count calls, fail a chosen call, or
// ignore ASCII case the way a default macOS volume does.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "qv/kits_core/file_system.hpp"

namespace qv::kits_core::testing {

// Counts every call, file reads, writes and syncs included, and fails with `error`: call number
// `fail_at` (1-based; 0 fails none), every call of the operation `fail_operation`, and every call
// whose log line ("operation path") is `fail_call`.
class FailingFileSystem final : public FileSystem {
 public:
  explicit FailingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::size_t fail_at = 0;
  std::string fail_operation;
  std::string fail_call;
  std::error_code error = std::make_error_code(std::errc::io_error);

  [[nodiscard]] std::size_t calls() const { return calls_; }
  // "operation path" of every call, in order.
  [[nodiscard]] const std::vector<std::string>& log() const { return log_; }
  // True when the call numbered next should fail; counts it.
  [[nodiscard]] bool should_fail(std::string_view operation, const std::filesystem::path& path);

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

 private:
  FileSystem& inner_;
  std::size_t calls_ = 0;
  std::vector<std::string> log_;
};

// Names below `base` are stored and looked up in ASCII lower case, so "Scripts/Main.lua" and
// "scripts/main.lua" are one file, as on a file system that ignores case.
class CaselessFileSystem final : public FileSystem {
 public:
  CaselessFileSystem(FileSystem& inner, std::filesystem::path base) : inner_(inner), base_(std::move(base)) {}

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

 private:
  [[nodiscard]] std::filesystem::path fold(const std::filesystem::path& path) const;
  FileSystem& inner_;
  std::filesystem::path base_;
};

}  // namespace qv::kits_core::testing
