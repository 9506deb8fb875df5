// diagnostics/zip_archive.cpp - libzip over a growing memory buffer.
#include "diagnostics/zip_archive.hpp"

#include <zip.h>

#include <cstdio>
#include <memory>

namespace qv::app::diagnostics {
namespace {

// Turns a list of entries into the bytes of a zip archive. zip_in_memory opens an archive over an
// empty buffer source, add_entries registers the entries, zip_close compresses them into the
// buffer, and read_all copies the result out. This order is fixed, as the buffer holds no finished
// archive before the close succeeds. On an early return the archive is dropped before the buffer,
// in reverse order of declaration.
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// zip_discard frees the archive without writing it, which fits the paths that return before a
// successful close.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

// The text is copied first because zip_error_fini may free the memory behind it.
std::string error_text(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Adds every entry to the open archive; false with the writer's text on the first failure.
std::expected<void, std::string> add_entries(zip_t* archive, std::span<const BundleEntry> entries,
                                             std::time_t modified) {
  for (const BundleEntry& entry : entries) {
    // The last 0 leaves ownership of the bytes with the caller. libzip does not copy them, so the
    // entries must stay alive and unchanged until zip_close has read them.
    zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    if (data == nullptr) return std::unexpected(std::string(zip_strerror(archive)));
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds; a refused one still has to be
      // freed here.
      zip_source_free(data);
      return std::unexpected(std::string(zip_strerror(archive)));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // The 0 after the method means the default compression level, not "no compression".
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive, at, modified, 0) != 0) {
      return std::unexpected(std::string(zip_strerror(archive)));
    }
  }
  return {};
}

std::expected<std::string, std::string> read_all(zip_source_t* buffer) {
  if (zip_source_open(buffer) != 0) return std::unexpected(std::string(zip_error_strerror(zip_source_error(buffer))));
  std::string bytes;
  zip_int64_t size = -1;
  // The position at the end is the length, so the string can be sized once and filled by a single
  // read.
  if (zip_source_seek(buffer, 0, SEEK_END) == 0) size = zip_source_tell(buffer);
  if (size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0) {
    bytes.resize(static_cast<std::size_t>(size));
    if (zip_source_read(buffer, bytes.data(), bytes.size()) != size) size = -1;
  }
  const std::string failure = size < 0 ? zip_error_strerror(zip_source_error(buffer)) : "";
  zip_source_close(buffer);
  if (size < 0) return std::unexpected(failure);
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> zip_in_memory(std::span<const BundleEntry> entries, std::time_t modified) {
  zip_error_t error;
  zip_error_init(&error);
  SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) return std::unexpected(error_text(error));
  // The archive takes one reference and drops it when closed; ours keeps the bytes readable after.
  zip_source_keep(buffer.get());
  ArchivePtr archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    // A failed open leaves the extra reference with us. It is dropped here, and the smart pointer
    // drops the other one.
    zip_source_free(buffer.get());
    return std::unexpected(error_text(error));
  }
  zip_error_fini(&error);
  std::expected<void, std::string> added = add_entries(archive.get(), entries, modified);
  if (!added) return std::unexpected(added.error());
  // A failed close leaves the archive allocated, so its error text can still be read and the smart
  // pointer then discards it.
  if (zip_close(archive.get()) != 0) return std::unexpected(std::string(zip_strerror(archive.get())));
  archive.release();  // closed: zip_close freed it
  return read_all(buffer.get());
}

}  // namespace qv::app::diagnostics
