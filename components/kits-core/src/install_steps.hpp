// qv/kits_core/install_steps.hpp - the steps of install_kit before its commit.
//
// Extraction into the staging folder, the root's naming rule, and the plan of actions.
//
// Lives on: the installing thread.
// Errors: qv::kits_core::KitError.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/kits_core/error.hpp"
#include "qv/kits_core/file_system.hpp"
#include "qv/kits_core/install.hpp"
#include "qv/kits_core/installed_kit.hpp"
#include "qv/kits_core/package.hpp"

namespace qv::kits_core::detail {

// Extracts every manifest file to `files_folder` + its path, checking size and digest.
[[nodiscard]] std::expected<void, KitError> extract_to_staging(const KitPackage& package,
                                                               const std::filesystem::path& files_folder,
                                                               FileSystem& fs);

// How the root's file system compares names.
enum class NameRule { Exact, AsciiCaseless };

// Probes with an entry of `folder` whose name has lower-case letters: the file system ignores
// case when the upper-case name is the same entry.
[[nodiscard]] std::expected<NameRule, KitError> probe_name_rule(FileSystem& fs, const std::filesystem::path& folder,
                                                                std::string_view entry_name);

// The key under which a relative path is compared by that rule.
[[nodiscard]] std::string path_key(NameRule rule, std::string_view path);

struct InstallPlan {
  std::vector<PlanAction> actions;            // one per manifest file, in manifest order
  std::vector<const LedgerFile*> removals;    // previous ledger files to take away, in ledger order
};

// Reads the disk state of every path involved and decides the actions.
[[nodiscard]] std::expected<InstallPlan, KitError> plan_install(const KitManifest& manifest,
                                                                const InstalledKit* previous,
                                                                const std::filesystem::path& root, NameRule rule,
                                                                FileSystem& fs);

}  // namespace qv::kits_core::detail
