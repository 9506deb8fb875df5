// qv/voice_engine/model_files.cpp - file facts, stamps, states and removal.
#include "qv/voice_engine/model_files.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_core/catalog_validation.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qv::voice_engine {
namespace {

namespace fs = std::filesystem;
using voice_core::Code;
using voice_core::VoiceError;

// Stamps are some 100 bytes; anything much larger is not one.
constexpr std::uintmax_t kMaxStampBytes = 4096;

// Decides the state of a model file on disk and manages the stamp that spares it from being hashed
// again. write_stamp records digest, size and modification time beside the model, and verify_model
// later compares that record with the catalog entry and the current file. file_facts supplies size
// and time to both sides, so they are measured alike. A missing, oversized or unreadable stamp
// counts as no stamp.
std::optional<Stamp> read_stamp(const fs::path& path) {
  const std::optional<FileFacts> facts = file_facts(path);
  if (!facts || facts->size > kMaxStampBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto stamp = json::read_text<Stamp>(text);
  if (!stamp) return std::nullopt;
  return *stamp;
}

std::expected<void, VoiceError> remove_if_present(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  // A file that is already gone counts as removed, so a removal can be repeated.
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(VoiceError::from_io(error));
  return {};
}

}  // namespace

std::optional<FileFacts> file_facts(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Follows symbolic links. A folder or other special file is treated like a missing one.
  if (error || !fs::is_regular_file(status)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  // The file clock may have another epoch, hence the conversion to system time. Times before 1970
  // become 0 because the field is unsigned.
  const std::uint64_t mtime_ms = since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
  return FileFacts{static_cast<std::uint64_t>(size), mtime_ms};
}

fs::path stamp_path(const fs::path& model_file) {
  fs::path stamp = model_file;
  // += extends the name itself, "m.bin" to "m.bin.ok", whereas /= would add a path level.
  stamp += ".ok";
  return stamp;
}

fs::path part_path(const fs::path& models_dir, const voice_core::CatalogFile& entry) {
  // The part sits in the same folder as the finished model, so the final rename stays within one
  // file system.
  return models_dir / (entry.file + ".part");
}

std::string_view model_file_state_name(ModelFileState state) {
  switch (state) {
    case ModelFileState::Missing:
      return "missing";
    case ModelFileState::Partial:
      return "partial";
    case ModelFileState::Unverified:
      return "unverified";
    case ModelFileState::Ready:
      return "ready";
    case ModelFileState::Corrupt:
      return "corrupt";
  }
  // Reached only by a value outside the enumeration.
  return "missing";
}

ModelFileStatus verify_model(const fs::path& models_dir, const voice_core::CatalogFile& entry) {
  ModelFileStatus status{ModelFileState::Missing, 0, entry.id, entry.file, entry.size, entry.license, entry.attribution};
  // An entry that fails the check is reported as missing, without looking at the disk.
  if (!voice_core::check_file_entry(entry)) return status;
  const fs::path model_file = models_dir / entry.file;
  if (const std::optional<FileFacts> facts = file_facts(model_file)) {
    status.bytes = facts->size;
    // The cheap size test comes first; no stamp can rescue a file of the wrong size.
    if (facts->size != entry.size) {
      status.state = ModelFileState::Corrupt;
      return status;
    }
    const std::optional<Stamp> stamp = read_stamp(stamp_path(model_file));
    // The stamp must agree with both the catalog and the file. A changed catalog digest or a new
    // modification time therefore leads to Unverified, not Corrupt, and the contents are hashed
    // again before a verdict.
    const bool agrees = stamp && stamp->sha256 == entry.sha256 && stamp->size == facts->size &&
                        stamp->mtime_ms == facts->mtime_ms;
    status.state = agrees ? ModelFileState::Ready : ModelFileState::Unverified;
    return status;
  }
  // Looked at only when there is no model file, so a leftover part never hides a finished model.
  if (const std::optional<FileFacts> partial = file_facts(part_path(models_dir, entry))) {
    status.state = ModelFileState::Partial;
    status.bytes = partial->size;
  }
  return status;
}

bool model_ok(const fs::path& models_dir, const voice_core::CatalogFile& entry) {
  return verify_model(models_dir, entry).state == ModelFileState::Ready;
}

std::expected<void, VoiceError> write_stamp(const fs::path& model_file, std::string_view sha256_hex) {
  // Size and time are read from the file as it is now, so the model must be complete and under its
  // final name. Any later write to it makes the stamp stale.
  const std::optional<FileFacts> facts = file_facts(model_file);
  if (!facts) return std::unexpected(VoiceError(Code::Io, "sin archivo"));
  const std::string text = json::to_text(json::write(Stamp{std::string(sha256_hex), facts->size, facts->mtime_ms}));
  // Streams do not say why they failed, so errno is cleared first; a nonzero value afterwards is
  // taken as the cause, and EIO stands in when there is none.
  errno = 0;
  std::ofstream out(stamp_path(model_file), std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing writes out the buffered text, so a full disk may show only here; the stream is tested
  // once more afterwards.
  if (out) out.close();
  if (!out) return std::unexpected(VoiceError::from_io(std::error_code(errno != 0 ? errno : EIO, std::generic_category())));
  return {};
}

std::expected<void, VoiceError> remove_model_files(const fs::path& models_dir, const voice_core::CatalogFile& entry) {
  if (auto checked = voice_core::check_file_entry(entry); !checked) return std::unexpected(checked.error());
  const fs::path model_file = models_dir / entry.file;
  // The stamp goes first and the loop stops at the first failure, so an interrupted removal can
  // leave a model without a stamp, which reads as unverified, but not a stamp without its model.
  for (const fs::path& path : {stamp_path(model_file), model_file, part_path(models_dir, entry)}) {
    if (auto removed = remove_if_present(path); !removed) return removed;
  }
  return {};
}

}  // namespace qv::voice_engine
