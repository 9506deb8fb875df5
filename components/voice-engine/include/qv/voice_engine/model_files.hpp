// qv/voice_engine/model_files.hpp - the files of a catalogue entry in the models folder and their state.
//
// An entry owns up to three files: the model file (the entry's `file`), its stamp (the file name
// plus ".ok") and its partial download (plus ".part"). The stamp is compact JSON
// {"sha256":...,"size":...,"mtime_ms":...} written after the file's SHA-256 matched the
// catalogue; a file is `Ready` only while the stamp still agrees with the catalogue digest and the
// file's size and modification time, so a verified file is never read again. `verify_model`
// costs two file-system queries and one small read and never hashes.
// Lives on: any thread (no state; a download in progress may change the files between calls).
// Errors: qv::voice_core::VoiceError (Io, InvalidInput).
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv::voice_engine {

struct FileFacts {
  std::uint64_t size = 0;
  std::uint64_t mtime_ms = 0;  // since the Unix epoch; 0 before it
};

// Present only for a regular file (symbolic links followed).
[[nodiscard]] std::optional<FileFacts> file_facts(const std::filesystem::path& path);

[[nodiscard]] std::filesystem::path stamp_path(const std::filesystem::path& model_file);
[[nodiscard]] std::filesystem::path part_path(const std::filesystem::path& models_dir,
                                              const voice_core::CatalogFile& entry);

// The stamp file's record. Read: keys in any order, unknown keys skipped, a repeated key, a
// missing key, a wrong type or trailing text refused; the array form [sha256, size, mtime_ms] too.
struct Stamp {
  std::string sha256;
  std::uint64_t size = 0;
  std::uint64_t mtime_ms = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

constexpr auto json_shape(std::type_identity<Stamp>) {
  using json::field;
  return json::record<Stamp>("Stamp", field("sha256", &Stamp::sha256), field("size", &Stamp::size),
                             field("mtime_ms", &Stamp::mtime_ms));
}

// Values are only ever appended.
enum class ModelFileState : std::uint8_t { Missing = 0, Partial = 1, Unverified = 2, Ready = 3, Corrupt = 4 };

// "missing", "partial", "unverified", "ready", "corrupt".
[[nodiscard]] std::string_view model_file_state_name(ModelFileState state);

struct ModelFileStatus {
  ModelFileState state = ModelFileState::Missing;
  std::uint64_t bytes = 0;  // partial size for Partial, file size for Unverified/Ready/Corrupt, else 0
  std::string id;
  std::string file;
  std::uint64_t size = 0;
  std::string license;
  std::string attribution;
};

// Never fails: an entry that fails check_file_entry is Missing; a file of another size is
// Corrupt; a file of the right size is Ready with a matching stamp, Unverified otherwise; with no
// file, Partial (any size, 0 included) or Missing.
[[nodiscard]] ModelFileStatus verify_model(const std::filesystem::path& models_dir,
                                           const voice_core::CatalogFile& entry);

[[nodiscard]] bool model_ok(const std::filesystem::path& models_dir, const voice_core::CatalogFile& entry);

// Writes the stamp in place from the file's current size and modification time. Io "sin archivo"
// when the path is not a regular file; Io from the file system when the write fails.
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_stamp(const std::filesystem::path& model_file,
                                                                      std::string_view sha256_hex);

// Deletes the stamp, the model file and the partial download, in this order (so no stamp ever
// outlives its file). Missing files are fine; another failure stops at once. An entry that fails
// check_file_entry removes nothing.
[[nodiscard]] std::expected<void, voice_core::VoiceError> remove_model_files(const std::filesystem::path& models_dir,
                                                                             const voice_core::CatalogFile& entry);

}  // namespace qv::voice_engine
