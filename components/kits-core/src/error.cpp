// qv/kits_core/error.cpp - names, command codes and Spanish texts of kit errors.
#include "qv/kits_core/error.hpp"

#include <array>

#include <fmt/format.h>

namespace qv::kits_core {
namespace {

// Maps error enums to their texts, and builds and words KitError values. The code's numeric value
// picks a row in kCodes, which serves the name, the command code and the Spanish display text. The
// factories go through KitError::of and then fill the one extra field their code needs, and
// message() reads back the fields that belong to the code. io_error is the bridge from system
// errors to two of these codes.
struct CodeTexts {
  std::string_view name;
  std::string_view command;
  std::string_view display;
};

// Rows are found by position, so their order must match the enumerators of Code, and a new code
// needs its row at the same place. Command codes are not unique: KIT_MANIFEST_INVALID and
// KIT_INVALID_PATH share "manifest_invalid".
constexpr std::array<CodeTexts, 18> kCodes = {{
    {"KIT_NO_RELEASE", "no_release", "el juego no tiene una versión del kit publicada"},
    {"KIT_RELEASE_INVALID", "release_invalid", "versión del kit inválida"},
    {"KIT_URL_NOT_ALLOWED", "url_not_allowed", "URL fuera del prefijo de kits"},
    {"KIT_DOWNLOAD_FAILED", "download_failed", "descarga fallida"},
    {"KIT_TOO_LARGE", "too_large", "el kit supera su tamaño declarado"},
    {"KIT_SHA_MISMATCH", "sha_mismatch", "sha256 distinto del publicado"},
    {"KIT_SIGNATURE_INVALID", "signature_invalid", "firma inválida"},
    {"KIT_MANIFEST_INVALID", "manifest_invalid", "manifiesto inválido"},
    {"KIT_MANIFEST_MISMATCH", "manifest_mismatch", "el manifiesto no coincide con la versión publicada"},
    {"KIT_INVALID_PATH", "manifest_invalid", "ruta inválida"},
    {"KIT_ARCHIVE_INVALID", "archive_invalid", "zip inválido"},
    {"KIT_FOLDER_REQUIRED", "folder_required", "falta elegir la carpeta de instalación"},
    {"KIT_FOLDER_INVALID", "folder_invalid", "la carpeta elegida no sirve para este destino"},
    {"KIT_FOLDER_NOT_WRITABLE", "folder_not_writable", "la carpeta no permite escribir"},
    {"KIT_INSTALL_FAILED", "install_failed", "error de archivos"},
    {"KIT_NOT_INSTALLED", "not_installed", "el kit no está instalado"},
    {"KIT_BUSY", "busy", "ya hay una instalación en curso para este juego"},
    {"KIT_RECORD_INVALID", "record_invalid", "registro de kit instalado ilegible"},
}};

const CodeTexts& texts(Code code) {
  const auto index = static_cast<std::size_t>(code);
  // A value outside the table falls back to the InstallFailed row instead of reading past the
  // array.
  return kCodes[index < kCodes.size() ? index : static_cast<std::size_t>(Code::InstallFailed)];
}

}  // namespace

std::string_view signature_failure_name(SignatureFailure failure) noexcept {
  switch (failure) {
    case SignatureFailure::Format:
      return "Format";
    case SignatureFailure::Algorithm:
      return "Algorithm";
    case SignatureFailure::KeyId:
      return "KeyId";
    case SignatureFailure::Signature:
      return "Signature";
    case SignatureFailure::TrustedComment:
      return "TrustedComment";
  }
  // Reached only by a value that is no enumerator. With no default in the switch, compilers can
  // warn when a new enumerator lacks a case.
  return "Format";
}

std::string_view path_reason_name(PathReason reason) noexcept {
  switch (reason) {
    case PathReason::Absolute:
      return "Absolute";
    case PathReason::TooLong:
      return "TooLong";
    case PathReason::Empty:
      return "Empty";
    case PathReason::DotSegment:
      return "DotSegment";
    case PathReason::BadChar:
      return "BadChar";
    case PathReason::ReservedName:
      return "ReservedName";
    case PathReason::TooDeep:
      return "TooDeep";
    case PathReason::Duplicate:
      return "Duplicate";
  }
  return "Empty";
}

// The views returned here and by the next two functions point at string literals, so they stay
// valid for the whole run.
std::string_view code_name(Code code) noexcept { return texts(code).name; }
std::string_view command_code(Code code) noexcept { return texts(code).command; }
std::string_view display_text(Code code) noexcept { return texts(code).display; }

KitError KitError::of(Code code, std::string_view detail) {
  KitError error;
  error.code = code;
  // The text is copied, so callers may pass a temporary string.
  error.detail = std::string(detail);
  return error;
}

// The offending path travels in detail, and message() prints it before the reason, as in "ruta
// inválida a/../b: DotSegment".
KitError KitError::invalid_path(std::string_view path, PathReason reason) {
  KitError error = of(Code::InvalidPath, path);
  error.path_reason = reason;
  return error;
}

KitError KitError::signature_invalid(SignatureFailure failure) {
  KitError error = of(Code::SignatureInvalid);
  error.signature = failure;
  return error;
}

KitError KitError::record_invalid(int column, std::string_view reason) {
  KitError error = of(Code::RecordInvalid, reason);
  error.column = column;
  return error;
}

// Only the codes listed here show more than their fixed text. DownloadFailed with detail "http
// 404" reads "descarga fallida: http 404", while a detail set on a code under default is not
// shown.
std::string KitError::message() const {
  const std::string_view head = display_text(code);
  switch (code) {
    case Code::ReleaseInvalid:
    case Code::DownloadFailed:
    case Code::ManifestInvalid:
    case Code::ManifestMismatch:
    case Code::ArchiveInvalid:
    case Code::InstallFailed:
      return fmt::format("{}: {}", head, detail);
    case Code::SignatureInvalid:
      return fmt::format("{}: {}", head, signature_failure_name(signature));
    case Code::InvalidPath:
      return fmt::format("{} {}: {}", head, detail, path_reason_name(path_reason));
    case Code::RecordInvalid:
      return fmt::format("{}: columna {}: {}", head, column, detail);
    default:
      return std::string(head);
  }
}

KitError io_error(std::error_code error) {
  // Comparing with std::errc matches by meaning, so a platform's own error number for denied
  // access also counts. These three become FolderNotWritable and lose the system text; others,
  // such as a full disk, become InstallFailed and keep it.
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
      error == std::errc::read_only_file_system) {
    return KitError::of(Code::FolderNotWritable);
  }
  return KitError::of(Code::InstallFailed, error.message());
}

}  // namespace qv::kits_core
