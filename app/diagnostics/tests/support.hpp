// diagnostics/tests/support.hpp - temporary folders, archive reading and coroutine running for the tests.
#pragma once

#include <zip.h>

#include <boost/asio/awaitable.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::diagnostics::testing {

// A fresh folder under the system's temporary folder, removed with everything in it: named
// "qv-diag-...", only the owner may enter it (mode 0700).
class TempDir : public ::qv::testing::TempFolder {
 public:
  TempDir() : ::qv::testing::TempFolder("qv-diag-", {.owner_only = true}) {}
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ArchiveEntry {
  std::string name;
  std::string content;
};

// Every entry of a zip file, in archive order, read with libzip.
inline std::vector<ArchiveEntry> read_archive(const std::filesystem::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed: " + std::to_string(error));
  std::vector<ArchiveEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_index(archive, index, 0, &stat);
    std::string content(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    const zip_int64_t read = zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    if (read != static_cast<zip_int64_t>(stat.size)) throw std::runtime_error("short read in archive");
    entries.push_back({zip_get_name(archive, index, 0), std::move(content)});
  }
  zip_discard(archive);
  return entries;
}

inline std::vector<std::string> entry_names(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::string> names;
  for (const ArchiveEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// `unzip -t` on the archive: true when the tool reads every entry without error.
inline bool unzip_accepts(const std::filesystem::path& path) {
  const std::string command = "unzip -tq '" + path.string() + "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace qv::app::diagnostics::testing
