// metrics/services/export_file.cpp - the export's temporary file over POSIX calls.
#include "metrics/services/export_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::metrics {
namespace {

constexpr log::Target kLog{"metrics"};
constexpr unsigned char kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
constexpr int kNameAttempts = 8;

// Reads `errno` when called, so the failed system call must be the last thing that changed it.
ExportFileError io_error(std::string what) {
  return ExportFileError{ExportFileError::Kind::Io, std::move(what) + ": " + std::strerror(errno)};
}

std::string random_name() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device source;
  std::string name = ".quorvane-export-";
  for (int i = 0; i < 16; ++i) name += kHex[source() % 16];
  return name + ".part";
}

// A signal can interrupt `fsync` before it finishes; that is retried, while any other failure goes
// to the caller with `errno` still set.
int sync_descriptor(int descriptor) {
  int result = 0;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Makes the rename itself durable; the file's data is already synced, so a failure is only logged.
void sync_folder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The warning is written before `close`, which could replace the `errno` it reports.
  if (descriptor < 0 || sync_descriptor(descriptor) != 0) {
    kLog.warn("metrics.export.folder_sync_failed", {{"error", std::strerror(errno)}});
  }
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace

std::expected<ExportFile, ExportFileError> ExportFile::create(std::filesystem::path destination) {
  // Turns away an empty path and one ending in "/", which name no file to rename to.
  if (!destination.has_filename())
    return std::unexpected(ExportFileError{ExportFileError::Kind::Io, "destino sin nombre"});
  // A bare "lives.csv" has an empty parent, so "." stands in. Sharing the destination's folder
  // keeps the later rename inside one directory.
  const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path temporary = folder / random_name();
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0) return ExportFile(std::move(destination), std::move(temporary), descriptor);
    // A taken name is worth another draw, up to eight in total; other errors, such as a missing
    // folder, would come back with any name and end the loop at once.
    if (errno != EEXIST) return std::unexpected(io_error("no se pudo crear el archivo temporal"));
  }
  return std::unexpected(ExportFileError{ExportFileError::Kind::Io, "sin nombre temporal libre"});
}

// `create` returns its object through this move. Clearing the source's descriptor and ownership
// keeps its destructor from closing the file and deleting the temporary that now belongs to the
// new object.
ExportFile::ExportFile(ExportFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      head_size_(other.head_size_),
      bytes_(other.bytes_),
      kept_(other.kept_),
      owned_(std::exchange(other.owned_, false)) {
  std::memcpy(head_, other.head_, sizeof head_);
}

ExportFile::~ExportFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (owned_ && !kept_) ::unlink(temporary_.c_str());  // a failure here leaves nothing to do
}

// `write` may accept part of a chunk, so the loop resumes at `written`. On an error some bytes may
// already be in the file, but `bytes_` and `head_` do not count that chunk.
std::expected<void, ExportFileError> ExportFile::write_chunk(std::string_view chunk) {
  std::size_t written = 0;
  while (written < chunk.size()) {
    const ssize_t result = ::write(descriptor_, chunk.data() + written, chunk.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      // A zero result sets no `errno`, so one is supplied for the message; treating it as a
      // failure also keeps the loop from spinning.
      if (result == 0) errno = EIO;
      return std::unexpected(io_error("no se pudo escribir el archivo"));
    }
    written += static_cast<std::size_t>(result);
  }
  // The mark may be split between chunks: after chunks of 1 and 5 bytes, `head_` holds the first
  // byte and the next two.
  for (std::size_t i = 0; i < chunk.size() && head_size_ < sizeof head_; ++i) {
    head_[head_size_++] = static_cast<unsigned char>(chunk[i]);
  }
  bytes_ += chunk.size();
  return {};
}

std::expected<void, ExportFileError> ExportFile::commit() {
  if (head_size_ != sizeof head_ || std::memcmp(head_, kByteOrderMark, sizeof head_) != 0) {
    return std::unexpected(ExportFileError{ExportFileError::Kind::InvalidData, "el contenido no empieza con BOM"});
  }
  // Gives up the descriptor before closing it, so the destructor cannot close the same number a
  // second time.
  const int descriptor = std::exchange(descriptor_, -1);
  const bool synced = sync_descriptor(descriptor) == 0;
  // `close` may change `errno`, so the value left by the sync is kept for the error text.
  const int sync_errno = errno;
  ::close(descriptor);
  if (!synced) {
    errno = sync_errno;
    return std::unexpected(io_error("no se pudo sincronizar el archivo"));
  }
  // The data is synced before the rename, so the destination's name does not move to contents
  // still waiting to be written. If the rename fails, `kept_` stays false and the destructor
  // removes the temporary.
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    return std::unexpected(io_error("no se pudo mover el archivo"));
  }
  kept_ = true;
  sync_folder(destination_.parent_path().empty() ? "." : destination_.parent_path());
  return {};
}

}  // namespace qv::app::metrics
