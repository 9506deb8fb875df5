// qv/kits_core/installed_kit.cpp - converting installation records to and from their row form.
#include "qv/kits_core/installed_kit.hpp"

#include "qv/json/json.hpp"

namespace qv::kits_core {

// Converts an installation record to a flat row and back, with the file ledger and the conflict
// list carried as JSON text. Writing makes no checks, while reading validates the row step by step
// and names the column that failed. The LedgerFile shape serves both directions, so renaming one
// of its keys also affects rows already stored.
constexpr auto json_shape(std::type_identity<LedgerFile>) {
  return qv::json::record<LedgerFile>("LedgerFile", qv::json::field("path", &LedgerFile::path),
                                      qv::json::field("sha256", &LedgerFile::sha256),
                                      qv::json::field("size", &LedgerFile::size));
}

// The initialisers are positional and must follow the member order of InstalledKitRow. The two
// JSON texts stand side by side, so swapping them is easy to overlook.
InstalledKitRow to_row(const InstalledKit& kit) {
  return InstalledKitRow{
      kit.game_id,
      kit.slug,
      kit.version,
      std::string(target_text(kit.target)),
      kit.root.string(),
      kit.entry,
      qv::json::to_text(qv::json::write(kit.files)),
      qv::json::to_text(qv::json::write(kit.conflicts)),
      kit.installed_at,
  };
}

std::expected<InstalledKit, KitError> read_installed_kit(const InstalledKitRow& row) {
  // The slug and the entry become part of a local address, so they are held to the kit rules again.
  if (!is_slug(row.slug)) return std::unexpected(KitError::record_invalid(kSlugColumn, "slug inválido"));
  // A row without an entry is valid; the path rules apply just when one is present.
  if (row.entry) {
    if (const std::optional<PathReason> reason = check_kit_path(*row.entry)) {
      return std::unexpected(
          KitError::record_invalid(kEntryColumn, "entrada inválida: " + std::string(path_reason_name(*reason))));
    }
  }
  const std::optional<KitTarget> target = parse_target(row.target);
  if (!target) return std::unexpected(KitError::record_invalid(kTargetColumn, "destino desconocido " + row.target));
  auto files = qv::json::read_text<std::vector<LedgerFile>>(row.files_json);
  if (!files) return std::unexpected(KitError::record_invalid(kFilesColumn, files.error().message));
  // The path check takes the whole list at once, so the paths are copied out and the ledger
  // entries stay intact for the move at the end.
  std::vector<std::string> paths;
  paths.reserve(files->size());
  for (const LedgerFile& file : *files) paths.push_back(file.path);
  if (auto checked = check_kit_paths(paths); !checked) {
    return std::unexpected(KitError::record_invalid(kFilesColumn, checked.error().message()));
  }
  auto conflicts = qv::json::read_text<std::vector<std::string>>(row.conflicts_json);
  if (!conflicts) return std::unexpected(KitError::record_invalid(kConflictsColumn, conflicts.error().message));
  // Reached after all the checks have passed, so a caller never gets a partly read record. The row
  // is const and its fields are copied; the two parsed lists are moved.
  return InstalledKit{row.game_id, row.slug,           row.version,           *target, std::filesystem::path(row.root),
                      row.entry,   std::move(*files), std::move(*conflicts), row.installed_at};
}

}  // namespace qv::kits_core
