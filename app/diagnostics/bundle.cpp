// diagnostics/bundle.cpp - collecting the archive's entries and publishing it under a free name.
#include "diagnostics/bundle.hpp"

#include <array>
#include <ctime>
#include <system_error>

#include "diagnostics/documents.hpp"
#include "diagnostics/linux/new_file.hpp"
#include "diagnostics/log_copies.hpp"
#include "diagnostics/zip_archive.hpp"
#include "qv/json/value.hpp"

namespace qv::app::diagnostics {
namespace {

// Names tried after the first one when exports follow each other within a second.
constexpr int kMaxNameAttempts = 1000;

// Division that rounds down instead of towards zero, for a positive `by`. For -1500 and 1000 the
// quotient is -1 with remainder -500, so one is taken off and the result is -2; 1500 gives 1.
std::int64_t floor_div(std::int64_t value, std::int64_t by) {
  return value / by - ((value % by != 0 && value < 0) ? 1 : 0);
}

std::expected<BundleEntry, platform::PlatformError> manifest(std::int64_t created_at_ms, const std::string& version,
                                                             const std::vector<BundleEntry>& entries) {
  json::OrderedValue out = json::OrderedValue::object();
  out["format"] = 1;
  out["created_at_ms"] = created_at_ms;
  out["agent_version"] = version;
  json::OrderedValue files = json::OrderedValue::array();
  for (const BundleEntry& entry : entries) files.push_back(entry.name);
  out["files"] = std::move(files);
  std::expected<std::string, platform::PlatformError> text = pretty_json(out);
  if (!text) return std::unexpected(text.error());
  return BundleEntry{"manifest.json", std::move(*text)};
}

// Attempts count from 1, and the first has no suffix, so the numbered names start at "-2".
std::string candidate_name(const std::string& stem, int attempt) {
  if (attempt == 1) return stem + ".zip";
  return stem + "-" + std::to_string(attempt) + ".zip";
}

// A taken name is learnt from the write itself and not from an earlier look at the folder, which
// another export could outdate. Only that outcome moves on to the next name; any other failure
// ends the export at once.
std::expected<ExportResult, platform::PlatformError> publish(const std::filesystem::path& folder,
                                                             const std::string& stem, const std::string& bytes) {
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    std::string name = candidate_name(stem, attempt);
    const std::filesystem::path path = folder / name;
    std::expected<NewFileOutcome, std::string> written = write_new_file(path, bytes);
    if (!written) return std::unexpected(platform::PlatformError::io(written.error()));
    if (*written == NewFileOutcome::NameTaken) continue;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return std::unexpected(platform::PlatformError::io(error.message()));
    return ExportResult{path, std::move(name), static_cast<std::uint64_t>(size)};
  }
  // Reached only when all 1000 names are taken: the plain one and "-2" to "-1000".
  return std::unexpected(platform::PlatformError::io("no queda ningún nombre libre para " + stem));
}

}  // namespace

std::string bundle_stem(std::int64_t unix_ms) {
  const std::time_t seconds = static_cast<std::time_t>(floor_div(unix_ms, 1000));
  std::tm local{};
  // localtime_r fills the caller's own struct, while localtime shares one buffer between threads,
  // and exports run on a pool.
  localtime_r(&seconds, &local);
  std::array<char, 32> text{};
  // A four-digit year gives 15 characters, well within the buffer; strftime's count leaves out the
  // terminator.
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
  return std::string(kBundlePrefix) + std::string(text.data(), length);
}

std::expected<ExportResult, platform::PlatformError> write_diagnostics_bundle(const BundleRequest& request) {
  std::error_code error;
  // An existing folder also makes this return false, so success is judged by `error` alone.
  std::filesystem::create_directories(request.output_dir, error);
  if (error) return std::unexpected(platform::PlatformError::io(error.message()));
  const std::int64_t created_at_ms = request.now_ms();

  std::vector<BundleEntry> entries = request.documents;
  const log::PathRedactor paths(request.folders);
  for (const std::filesystem::path& file : pick_log_files(request.logs_dir)) {
    std::expected<std::string, platform::PlatformError> copy = log_copy(file, paths);
    // One picked log that cannot be copied fails the whole export; nothing has been written to the
    // output folder by then.
    if (!copy) return std::unexpected(copy.error());
    entries.push_back({"logs/" + file.filename().string(), std::move(*copy)});
  }
  // Built after the log copies are added, so that it lists them, and put in front only afterwards,
  // so that it does not list itself.
  std::expected<BundleEntry, platform::PlatformError> listed = manifest(created_at_ms, request.agent_version, entries);
  if (!listed) return std::unexpected(listed.error());
  entries.insert(entries.begin(), std::move(*listed));

  // The entries' modification time comes from the same clock reading as the manifest and the file
  // name, cut to whole seconds.
  const auto modified = static_cast<std::time_t>(floor_div(created_at_ms, 1000));
  std::expected<std::string, std::string> archive = zip_in_memory(entries, modified);
  if (!archive) return std::unexpected(platform::PlatformError::io(archive.error()));
  return publish(request.output_dir, bundle_stem(created_at_ms), *archive);
}

}  // namespace qv::app::diagnostics
