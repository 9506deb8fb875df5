// qv/voice_native_sys/mapped_file_impl.hpp - a whole file mapped read-only into memory.
//
// Internal to the component; the POSIX implementation is in linux/mapped_file.cpp.
// Lives on: any thread (immutable after open).
// Errors: qv::voice_native_sys::Error
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>

#include "qv/voice_native_sys/error.hpp"

namespace qv::voice_native_sys {

class MappedFile {
 public:
  // Maps the whole file read-only and private. An empty file maps to an empty span.
  // Errors: Io (open, size or mmap failed).
  [[nodiscard]] static std::expected<MappedFile, Error> open(const std::filesystem::path& path);

  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  [[nodiscard]] std::span<const std::byte> bytes() const { return {data_, size_}; }
  // madvise(WILLNEED) over the mapping, then one read per page.
  void prefault() const;

 private:
  MappedFile(const std::byte* data, std::size_t size) : data_(data), size_(size) {}
  void release();

  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qv::voice_native_sys
