// voice_engine/src/part_file.hpp - the partial download file and the private models folder.
//
// The partial file is opened for appending and created owner-only (0600); the models folder is
// created owner-only (0700) when missing. Linux implementation in src/linux/part_file.cpp.
// Lives on: one owner (the download's thread).
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qv::voice_engine::detail {

class PartFile {
 public:
  [[nodiscard]] static std::expected<PartFile, std::error_code> open_append(const std::filesystem::path& path);
  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  ~PartFile();

  [[nodiscard]] std::expected<void, std::error_code> write(std::string_view bytes);
  // Makes the written bytes durable.
  [[nodiscard]] std::expected<void, std::error_code> flush();

 private:
  explicit PartFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// Truncates (or creates, 0600) the file to no content.
[[nodiscard]] std::expected<void, std::error_code> empty_part(const std::filesystem::path& path);

// Creates the folder 0700 when it is missing.
[[nodiscard]] std::expected<void, std::error_code> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace qv::voice_engine::detail
