// metrics/services/export_file.hpp - the file a CSV export grows in before it takes its place.
//
// `create` makes a temporary file of its own in the destination's folder: a short random name
// (".quorvane-export-<16 hex digits>.part", so a long destination name cannot push it past the
// name limit), created exclusively and without following a link (O_CREAT | O_EXCL | O_NOFOLLOW,
// 0666 before the umask). No other file is ever truncated, renamed or deleted: a file already
// named "<destination>.part", or a link there, is left as it is. `write_chunk` appends whole
// chunks and keeps the first three bytes; `commit` checks that they are the UTF-8 byte order
// mark, syncs the file, renames it over the destination and syncs the folder. Until then the
// destination is untouched, and an ExportFile dropped before a successful commit deletes its
// temporary file.
//
// Lives on: one task; its calls block on the file system, so run them on the blocking pool.
// Errors: ExportFileError (InvalidData for the byte order mark, Io for every system call).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::app::metrics {

struct ExportFileError {
  enum class Kind : std::uint8_t { InvalidData, Io };
  Kind kind = Kind::Io;
  std::string text;  // Spanish, for the agent only ("destino sin nombre")
};

class ExportFile {
 public:
  [[nodiscard]] static std::expected<ExportFile, ExportFileError> create(std::filesystem::path destination);

  ExportFile(ExportFile&& other) noexcept;
  ExportFile& operator=(ExportFile&&) = delete;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile();

  [[nodiscard]] std::expected<void, ExportFileError> write_chunk(std::string_view chunk);
  [[nodiscard]] std::expected<void, ExportFileError> commit();

  [[nodiscard]] std::uint64_t bytes() const noexcept { return bytes_; }
  [[nodiscard]] const std::filesystem::path& temporary_path() const noexcept { return temporary_; }

 private:
  ExportFile(std::filesystem::path destination, std::filesystem::path temporary, int descriptor)
      : destination_(std::move(destination)), temporary_(std::move(temporary)), descriptor_(descriptor) {}

  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  int descriptor_ = -1;
  unsigned char head_[3] = {0, 0, 0};
  std::size_t head_size_ = 0;
  std::uint64_t bytes_ = 0;
  bool kept_ = false;
  bool owned_ = true;  // false once moved from
};

}  // namespace qv::app::metrics
