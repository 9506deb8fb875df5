// updates/repositories/files.cpp - update file names, sizes, renames and clean-up.
#include "updates/repositories/files.hpp"

#include <fstream>
#include <system_error>

#include "qv/log/log.hpp"
#include "qv/updates_core/download_rules.hpp"
#include "qv/updates_core/startup_rules.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

}  // namespace

std::optional<std::filesystem::path> installer_path(const std::filesystem::path& folder, std::string_view version) {
  auto name = updates_core::installer_file_name(version);
  if (!name) return std::nullopt;
  return folder / *name;
}

std::optional<std::filesystem::path> partial_path(const std::filesystem::path& folder, std::string_view version) {
  auto name = updates_core::partial_file_name(version);
  if (!name) return std::nullopt;
  return folder / *name;
}

bool installer_present(const std::filesystem::path& folder, std::string_view version) {
  const auto path = installer_path(folder, version);
  std::error_code error;
  return path && std::filesystem::is_regular_file(*path, error);
}

std::uint64_t partial_length(const std::filesystem::path& folder, std::string_view version) {
  const auto path = partial_path(folder, version);
  if (!path) return 0;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(*path, error);
  return error ? 0 : size;
}

std::expected<std::filesystem::path, std::string> promote_partial(const std::filesystem::path& folder,
                                                                  std::string_view version) {
  const auto from = partial_path(folder, version);
  const auto to = installer_path(folder, version);
  if (!from || !to) return std::unexpected(std::string("versión no válida"));
  std::error_code error;
  std::filesystem::rename(*from, *to, error);
  if (error) return std::unexpected(error.message());
  return *to;
}

void remove_update_files(const std::filesystem::path& folder, std::string_view version) {
  for (const auto& path : {partial_path(folder, version), installer_path(folder, version)}) {
    if (!path) continue;
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      kLog.warn("update.file_remove_failed", {{"version", version}, {"error", error.message()}});
    }
  }
}

void clean_installers(const std::filesystem::path& folder, const updates_core::Version& running) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  std::uint64_t removed = 0;
  for (const auto& entry : entries) {
    const auto version = updates_core::update_file_version(entry.path().filename().string());
    if (!version || !updates_core::update_file_stale(*version, running)) continue;
    std::error_code remove_error;
    if (std::filesystem::remove(entry.path(), remove_error)) ++removed;
  }
  if (removed > 0) kLog.info("update.files_cleaned", {{"removed", removed}});
}

std::expected<std::string, std::string> read_update_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!in || error) return std::unexpected(std::string("no se puede abrir"));
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (in.gcount() != static_cast<std::streamsize>(size)) return std::unexpected(std::string("error de lectura"));
  return bytes;
}

}  // namespace qv::app::updates
