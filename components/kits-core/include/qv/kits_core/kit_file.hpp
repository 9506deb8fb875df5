// qv/kits_core/kit_file.hpp - a downloaded kit package, open read-only for its whole check.
//
// The package is opened once; its length, its SHA-256, the signature check and the archive reader
// all read this one open file, so the bytes that were verified are the bytes that get installed,
// even if the path is swapped for another file meanwhile. Reads are positioned and leave no shared
// offset behind.
//
// Lives on: one owner at a time (moved, not shared).
// Errors: qv::kits_core::KitError from `open` (the I/O mapping); std::error_code from reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "qv/kits_core/error.hpp"

namespace qv::kits_core {

class KitFile {
 public:
  [[nodiscard]] static std::expected<KitFile, KitError> open(const std::filesystem::path& path);

  KitFile(KitFile&& other) noexcept;
  KitFile& operator=(KitFile&& other) noexcept;
  KitFile(const KitFile&) = delete;
  KitFile& operator=(const KitFile&) = delete;
  ~KitFile();

  [[nodiscard]] std::expected<std::uint64_t, std::error_code> size() const;
  // Up to buffer.size() bytes from `offset`; 0 at the end.
  [[nodiscard]] std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset,
                                                                    std::span<std::uint8_t> buffer) const;
  // Lower-case hex SHA-256 of the whole content, read in 64 KiB blocks.
  [[nodiscard]] std::expected<std::string, std::error_code> sha256_hex() const;

  // The operating system's descriptor, for the archive reader.
  [[nodiscard]] int native_handle() const noexcept { return fd_; }

 private:
  explicit KitFile(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace qv::kits_core
