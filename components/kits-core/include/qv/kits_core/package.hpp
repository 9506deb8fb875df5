// qv/kits_core/package.hpp - a kit archive whose manifest passed and whose files are exactly the
// declared ones.
//
// `read_kit_package` reads the zip from an already open `KitFile` (the one whose digest and
// signature were checked), never by its path again:
//   1. the archive opens (a reader error wrapping an I/O error takes the I/O mapping, any other is
//      ArchiveInvalid with the reader's text);
//   2. "quorvane-kit.json" exists ("sin manifiesto") and holds at most 1 MiB ("manifiesto demasiado
//      grande"); it parses and validates (manifest.hpp);
//   3. every archive entry except the manifest and folder entries under "files/" is "files/" + a
//      declared path, compared exactly ("entrada no declarada <name>"), and every declared file is
//      present ("faltan archivos declarados").
// The package keeps the archive open until it is dropped.
//
// Lives on: one owner at a time (moved, not shared); its readers belong to the same owner.
// Errors: qv::kits_core::KitError (ArchiveInvalid, ManifestInvalid, InvalidPath, the I/O mapping).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "qv/kits_core/error.hpp"
#include "qv/kits_core/kit_file.hpp"
#include "qv/kits_core/manifest.hpp"

namespace qv::kits_core {

inline constexpr std::string_view kManifestEntry = "quorvane-kit.json";
inline constexpr std::size_t kMaxManifestBytes = 1048576;

// One archive entry opened for reading.
class EntryReader {
 public:
  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;
  ~EntryReader();

  // Up to buffer.size() decompressed bytes; 0 at the end.
  [[nodiscard]] std::expected<std::size_t, KitError> read(std::span<std::uint8_t> buffer);

 private:
  friend class KitPackage;
  struct Impl;
  explicit EntryReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class KitPackage {
 public:
  KitPackage(KitPackage&&) noexcept;
  KitPackage& operator=(KitPackage&&) noexcept;
  ~KitPackage();

  [[nodiscard]] const KitManifest& manifest() const noexcept;

  // Opens "files/" + the manifest path. ArchiveInvalid when it cannot be opened.
  [[nodiscard]] std::expected<EntryReader, KitError> open_file(std::string_view manifest_path) const;

 private:
  friend std::expected<KitPackage, KitError> read_kit_package(const KitFile& file);
  struct Impl;
  explicit KitPackage(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

[[nodiscard]] std::expected<KitPackage, KitError> read_kit_package(const KitFile& file);

}  // namespace qv::kits_core
