// qv/voice_runtime/json_file.hpp - whole-file reading and the replace-by-rename writing of the
// voice data folder's JSON files.
//
// A record is written pretty-printed (two spaces, ": ", one member per line, no final newline)
// to "<name>.json.tmp" beside the target, which then replaces the target by rename, so a reader
// sees the old file or the new one, never a part. Missing folders are created 0700.
// Lives on: any thread (each call works on the files it names; callers hold the file's lock).
// Errors: qv::voice_core::VoiceError (Io).
#pragma once

#include "qv/json/value.hpp"
#include "qv/voice_core/error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::voice_runtime {

// The JSON text of a record as the voice data files hold it.
[[nodiscard]] std::string pretty_json(const json::OrderedValue& value);

// The temporary beside a target: "presets.json" -> "presets.json.tmp".
[[nodiscard]] std::filesystem::path temp_path_for(const std::filesystem::path& target);

// The file's bytes, none when it does not exist; Io with the system text otherwise.
[[nodiscard]] std::expected<std::optional<std::string>, voice_core::VoiceError> read_file_if_exists(
    const std::filesystem::path& path);

// Creates `folder` and its missing parents with mode 0700; Io with the system text on failure.
[[nodiscard]] std::expected<void, voice_core::VoiceError> ensure_private_folder(const std::filesystem::path& folder);

// Writes `bytes` to `temp` (created 0600 when `private_file`, else 0644), flushed to disk; Io
// "{temp}: {system error}" on failure, and no temporary is left behind.
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_temp_file(const std::filesystem::path& temp,
                                                                          std::string_view bytes,
                                                                          bool private_file = false);

// Renames `temp` over `target`; on failure removes `temp` and gives Io "{temp} → {target}: {error}".
[[nodiscard]] std::expected<void, voice_core::VoiceError> rename_into_place(const std::filesystem::path& temp,
                                                                            const std::filesystem::path& target);

// The folder, then the temporary, then the rename.
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_file_replacing(const std::filesystem::path& target,
                                                                               std::string_view bytes);

[[nodiscard]] std::expected<void, voice_core::VoiceError> write_json_file(const std::filesystem::path& target,
                                                                          const json::OrderedValue& value);

}  // namespace qv::voice_runtime
