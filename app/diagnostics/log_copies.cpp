// diagnostics/log_copies.cpp - picking log files and copying their redacted tails.
#include "diagnostics/log_copies.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "qv/text/utf8.hpp"

namespace qv::app::diagnostics {
namespace {

// Chooses the newest-named logs of a folder and produces a redacted copy of one log's end.
// pick_log_files filters by type and name and returns paths; log_copy then takes one such path,
// reads its tail, repairs the encoding and redacts line by line. A folder that cannot be opened
// gives an empty list, while a file that cannot be read gives an error.
bool is_log_name(const std::string& name) {
  return text::is_valid_utf8(name) && name.starts_with("agent.") && name.ends_with(".log");
}

platform::PlatformError read_failure(const std::filesystem::path& file, std::string_view what) {
  return platform::PlatformError::io(std::string(what) + " " + log::to_redacted_string(file));
}

}  // namespace

std::vector<std::filesystem::path> pick_log_files(const std::filesystem::path& logs_dir) {
  std::vector<std::filesystem::path> kept;
  std::error_code error;
  std::filesystem::directory_iterator entries(logs_dir, error);
  if (error) return kept;
  for (const std::filesystem::directory_entry& entry : entries) {
    std::error_code status_error;
    // An entry whose type cannot be determined is skipped without ending the listing.
    if (!entry.is_regular_file(status_error) || status_error) continue;
    if (is_log_name(entry.path().filename().string())) kept.push_back(entry.path());
  }
  std::ranges::sort(kept);
  // The list is ascending here, so the surplus is at the front: with five files the first two go.
  if (kept.size() > kMaxLogFiles) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kMaxLogFiles));
  std::ranges::reverse(kept);
  return kept;
}

std::expected<std::string, platform::PlatformError> log_copy(const std::filesystem::path& file,
                                                             const log::PathRedactor& paths) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::unexpected(read_failure(file, "no se pudo abrir"));
  // The stream was opened at its end, so this position is the file size.
  const std::streamoff end = in.tellg();
  if (end < 0) return std::unexpected(read_failure(file, "no se pudo medir"));
  const auto size = static_cast<std::uint64_t>(end);
  const std::uint64_t length = std::min(size, kLogTailBytes);
  // A 12 MiB file is read from offset 2 MiB; one within the limit from 0.
  in.seekg(static_cast<std::streamoff>(size - length));
  if (!in) return std::unexpected(read_failure(file, "no se pudo situar la lectura en"));
  std::string bytes(static_cast<std::size_t>(length), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  // Fewer bytes than measured, as when the file shrank meanwhile, is an error rather than a
  // shorter copy.
  if (static_cast<std::uint64_t>(in.gcount()) != length) return std::unexpected(read_failure(file, "no se pudo leer"));

  // The cut can fall inside a multi-byte character, so decoding has to tolerate broken bytes at
  // the start.
  std::string decoded = text::to_utf8_lossy(bytes);
  std::string_view tail = decoded;
  if (size > kLogTailBytes) {
    const std::size_t line_break = tail.find('\n');
    if (line_break != std::string_view::npos) tail.remove_prefix(line_break + 1);
  }
  std::string copy;
  copy.reserve(tail.size());
  while (!tail.empty()) {
    const std::size_t line_break = tail.find('\n');
    // The line break stays with its line, and a last line without one is taken whole, so no line
    // structure is lost.
    const std::size_t line_length = line_break == std::string_view::npos ? tail.size() : line_break + 1;
    copy += paths.apply(tail.substr(0, line_length));
    tail.remove_prefix(line_length);
  }
  return copy;
}

}  // namespace qv::app::diagnostics
