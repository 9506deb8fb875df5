// testing/zip_entries.cpp - writing zip archives with libzip into memory.
#include "qv/testing/zip_entries.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace qv::testing {
namespace {

// Builds zip archives in memory with libzip. zip_folder turns a folder into sorted entries for
// zip_entries, which adds them one by one, closes the archive into a buffer and copies that buffer
// out. Errors surface as exceptions, so each exit has to release the libzip handles still held.
[[noreturn]] void fail(std::string_view what, zip_t* archive) {
  throw std::runtime_error(std::string(what) + ": " + (archive != nullptr ? zip_strerror(archive) : "libzip"));
}

void add(zip_t* archive, const ZipEntry& entry, bool fast) {
  const bool folder = (entry.mode & S_IFMT) == S_IFDIR;
  zip_int64_t index = -1;
  if (folder) {
    index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
  } else {
    // The last argument 0 leaves the bytes with the caller: libzip reads them only when the
    // archive is closed, so the entries must live until then.
    zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    if (data == nullptr) fail("zip_source_buffer", archive);
    index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_RAW);
    // zip_file_add takes over the source only on success.
    if (index < 0) zip_source_free(data);
  }
  if (index < 0) fail("cannot add " + entry.name, archive);
  const auto at = static_cast<zip_uint64_t>(index);
  // The Unix mode sits in the upper 16 bits: a regular file with 0755 is 0x81ED, stored as
  // 0x81ED0000.
  if (zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, entry.mode << 16U) != 0) {
    fail("cannot set the mode of " + entry.name, archive);
  }
  if (!folder && zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, fast ? 1 : 0) != 0) {
    fail("cannot set the compression of " + entry.name, archive);
  }
}

}  // namespace

std::string zip_entries(const std::vector<ZipEntry>& entries, bool fast) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) fail("zip_source_buffer_create", nullptr);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(buffer);
    fail("zip_open_from_source", nullptr);
  }
  // Closing the archive gives up one reference to the buffer; this extra one keeps it readable
  // afterwards.
  zip_source_keep(buffer);
  try {
    for (const ZipEntry& entry : entries) add(archive, entry, fast);
  } catch (...) {
    zip_discard(archive);
    zip_source_free(buffer);
    throw;
  }
  // A failed zip_close leaves the archive open, so it must still be discarded.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    fail("zip_close", nullptr);
  }
  std::string bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    fail("zip_source_open", nullptr);
  }
  bytes.resize(stat.size);
  const zip_int64_t read = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  // Checked after the buffer is released; a short read and the error value -1 both fail here.
  if (read != static_cast<zip_int64_t>(bytes.size())) fail("zip_source_read", nullptr);
  return bytes;
}

std::string zip_folder(const std::filesystem::path& folder, bool fast) {
  namespace fs = std::filesystem;
  std::vector<ZipEntry> entries;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    // lstat describes a link itself, so links are stored as links and not as what they point to.
    if (::lstat(item.path().c_str(), &info) != 0) throw std::runtime_error("cannot stat " + item.path().string());
    std::string name = fs::relative(item.path(), folder).generic_string();
    std::string content;
    if (S_ISDIR(info.st_mode)) {
      name += "/";
    } else if (S_ISLNK(info.st_mode)) {
      content = fs::read_symlink(item.path()).string();
    } else {
      std::FILE* file = std::fopen(item.path().c_str(), "rb");
      if (file == nullptr) throw std::runtime_error("cannot read " + item.path().string());
      content.resize(static_cast<std::size_t>(info.st_size));
      const std::size_t got = std::fread(content.data(), 1, content.size(), file);
      std::fclose(file);
      // The size was taken from lstat, so a file that has shrunk since then is an error.
      if (got != content.size()) throw std::runtime_error("cannot read " + item.path().string());
    }
    entries.push_back({std::move(name), std::move(content), static_cast<std::uint32_t>(info.st_mode)});
  }
  // Directory iteration has no fixed order. Sorting makes it repeatable and puts a folder before
  // its contents, as "bin/" sorts before "bin/x".
  std::sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  return zip_entries(entries, fast);
}

}  // namespace qv::testing
