// diagnostics/bundle_entry.hpp - one file of a diagnostics bundle, and the outcome of an export.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::app::diagnostics {

struct BundleEntry {
  std::string name;     // the path inside the archive: "system.json", "logs/agent.2024-05-04.log"
  std::string content;  // the bytes
};

struct ExportResult {
  std::filesystem::path path;  // the archive's full path
  std::string file_name;       // "quorvane-diagnostics-20240504-101500.zip"
  std::uint64_t size_bytes = 0;
};

}  // namespace qv::app::diagnostics
