// qv/updates_core/download_rules.hpp - the decisions of the resumable package download.
//
// File names: "Quorvane_<version>_x64-setup.exe" (verified installer) and the same with ".part"
// (the download in progress). A version is used in a name only when it is a strict triple, so a
// release text holding "/" or ".." never names a file outside the updates folder.
//
// Answers: 200 is the whole file; 206 must carry "bytes <start>-<end>/<total>" with start at the
// resume offset and end = total - 1 (the open range asked for), else it is invalid like a 416;
// 408, 429 and 5xx are transient; anything else is refused.
//
// Lives on: any thread (pure functions; ProgressGate belongs to one download attempt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/updates_core/version.hpp"

namespace qv::updates_core {

// The file names of a version, or none when the version is not a strict triple.
[[nodiscard]] std::optional<std::string> installer_file_name(std::string_view version);
[[nodiscard]] std::optional<std::string> partial_file_name(std::string_view version);

// The version of an update file's name (installer or partial), or none for any other name.
[[nodiscard]] std::optional<Version> update_file_version(std::string_view file_name) noexcept;

enum class AnswerClass : std::uint8_t { Whole, Partial, Transient, Invalid, Refused };
[[nodiscard]] AnswerClass classify_status(std::uint16_t status) noexcept;

// The total size a 206 answer's Content-Range gives for a request from `offset` to the end, or none
// when the header is missing, malformed, starts elsewhere, or covers less than the rest of the file.
[[nodiscard]] std::optional<std::uint64_t> accepted_range_total(const std::optional<std::string>& content_range,
                                                                std::uint64_t offset) noexcept;

// Whether a package may be fetched from `url`: https, or http to a loopback host when the cloud
// itself is a loopback stand-in.
[[nodiscard]] bool download_url_allowed(std::string_view url, bool loopback_http_allowed);

// Reports progress once per whole percentage point when the total is known, every chunk otherwise.
class ProgressGate {
 public:
  [[nodiscard]] bool should_report(std::uint64_t written, std::optional<std::uint64_t> total) noexcept;

 private:
  std::optional<std::uint64_t> last_percent_;
};

}  // namespace qv::updates_core
