// qv/kits_core/error.hpp - the failure of any kit operation, and how foreign errors become one.
//
// One `KitError` covers the whole kit life: release checks, download, signature, manifest and
// archive, installation, uninstallation and reading an installation record back. Each code has a
// stable upper-case name, the lower-case code under which the kit commands report it (InvalidPath
// reports as "manifest_invalid"), and a Spanish display text that carries the payload:
// "versión del kit inválida: slug", "ruta inválida mods/con.txt: ReservedName", "firma inválida: KeyId".
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::kits_core {

// Why a signature check failed, shown by name. Only ever appended.
enum class SignatureFailure : std::uint8_t { Format, Algorithm, KeyId, Signature, TrustedComment };

// "Format", "Algorithm", "KeyId", "Signature", "TrustedComment".
[[nodiscard]] std::string_view signature_failure_name(SignatureFailure failure) noexcept;

// Why a manifest or ledger path was refused, shown by name. Only ever appended.
enum class PathReason : std::uint8_t { Absolute, TooLong, Empty, DotSegment, BadChar, ReservedName, TooDeep, Duplicate };

// "Absolute", "TooLong", "Empty", "DotSegment", "BadChar", "ReservedName", "TooDeep", "Duplicate".
[[nodiscard]] std::string_view path_reason_name(PathReason reason) noexcept;

// Values are only ever appended.
enum class Code : std::uint8_t {
  NoRelease,          // the game has no published kit release
  ReleaseInvalid,     // detail: the release item that failed ("target", "platform", "version", ...)
  UrlNotAllowed,      // the release URL lies outside the kits prefix
  DownloadFailed,     // detail: the reason
  TooLarge,           // the download grew past its declared size
  ShaMismatch,        // the package's length or SHA-256 differs from the release
  SignatureInvalid,   // `signature` says why
  ManifestInvalid,    // detail: the manifest key or the JSON reader's text
  ManifestMismatch,   // detail: the item that differs from the release ("game_id", "version", "target", "slug")
  InvalidPath,        // detail: the path; `path_reason` says why
  ArchiveInvalid,     // detail: what is wrong with the zip
  FolderRequired,     // no install folder was chosen
  FolderInvalid,      // the folder does not suit the target, or belongs to another game's kit
  FolderNotWritable,  // permission denied or read-only file system
  InstallFailed,      // detail: the file system's text
  NotInstalled,       // the game has no installed kit
  Busy,               // another install or uninstall of the game runs
  RecordInvalid,      // a stored installation record does not read back; detail: column and reason
};

// Stable upper-case code: "KIT_NO_RELEASE", "KIT_RELEASE_INVALID", ..., "KIT_RECORD_INVALID".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// The code the kit commands report: "no_release", "release_invalid", "url_not_allowed",
// "download_failed", "too_large", "sha_mismatch", "signature_invalid", "manifest_invalid" (also for
// InvalidPath), "manifest_mismatch", "archive_invalid", "folder_required", "folder_invalid",
// "folder_not_writable", "install_failed", "not_installed", "busy", "record_invalid". A record that
// does not read back is a storage failure for the commands, never shown under its own code.
[[nodiscard]] std::string_view command_code(Code code) noexcept;

// Spanish text without the payload: "versión del kit inválida", "firma inválida", ...
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct KitError {
  Code code = Code::InstallFailed;
  std::string detail;
  PathReason path_reason = PathReason::Absolute;                // InvalidPath only
  SignatureFailure signature = SignatureFailure::Format;         // SignatureInvalid only
  // RecordInvalid: the column index (0-8) of the record that failed to read.
  int column = -1;

  [[nodiscard]] static KitError of(Code code, std::string_view detail = {});
  [[nodiscard]] static KitError invalid_path(std::string_view path, PathReason reason);
  [[nodiscard]] static KitError signature_invalid(SignatureFailure failure);
  [[nodiscard]] static KitError record_invalid(int column, std::string_view reason);

  // The display text with its payload, as the table of kit errors words it.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const KitError&, const KitError&) = default;
};

// A file-system error: FolderNotWritable for a permission refusal or a read-only file system,
// otherwise InstallFailed with the system's text.
[[nodiscard]] KitError io_error(std::error_code error);

}  // namespace qv::kits_core
