// qv/kits_core/package.cpp - reading a kit archive with libzip from the verified open file.
#include "qv/kits_core/package.hpp"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace qv::kits_core {
namespace {

// A reader error: the I/O mapping when the reader reports a system error, else ArchiveInvalid.
KitError zip_failure(zip_error_t* error) {
  // Only for ZIP_ET_SYS is the second code an errno value, which std::generic_category can read.
  // Other failures, zlib's among them, carry libzip's own text instead.
  if (zip_error_system_type(error) == ZIP_ET_SYS) {
    return io_error({zip_error_code_system(error), std::generic_category()});
  }
  return KitError::of(Code::ArchiveInvalid, zip_error_strerror(error));
}

// Opening an archive fails with a bare integer, since there is no archive yet to hold an error
// object. A temporary one lets zip_failure do the mapping. zip_error_fini frees the message text
// the error may own, so it runs after the conversion.
KitError zip_failure_code(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  KitError out = zip_failure(&error);
  zip_error_fini(&error);
  return out;
}

}  // namespace

// Owns one open entry. It holds no share of the archive, which is discarded with its KitPackage,
// so reading has to finish while that package exists.
struct EntryReader::Impl {
  zip_file_t* file = nullptr;
  ~Impl() {
    if (file != nullptr) zip_fclose(file);
  }
};

EntryReader::EntryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it. A
// moved-from reader has a null impl_ and must not be read.
EntryReader::~EntryReader() = default;

// May fill less than the buffer; 0 means the end of the entry. libzip compares the checksum as the
// end is reached, so damage can show up only in the last reads.
std::expected<std::size_t, KitError> EntryReader::read(std::span<std::uint8_t> buffer) {
  const zip_int64_t n = zip_fread(impl_->file, buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(zip_failure(zip_file_get_error(impl_->file)));
  return static_cast<std::size_t>(n);
}

struct KitPackage::Impl {
  zip_t* archive = nullptr;
  KitManifest manifest;
  ~Impl() {
    // zip_discard closes the archive without writing anything back, and with it the descriptor
    // that libzip took over.
    if (archive != nullptr) zip_discard(archive);
  }
};

KitPackage::KitPackage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KitPackage::KitPackage(KitPackage&&) noexcept = default;
KitPackage& KitPackage::operator=(KitPackage&&) noexcept = default;
KitPackage::~KitPackage() = default;

// The reference points into the heap-held Impl, so it survives a move of the package but not its
// destruction.
const KitManifest& KitPackage::manifest() const noexcept { return impl_->manifest; }

// Takes a path as the manifest spells it: "scripts/main.lua" opens the entry
// "files/scripts/main.lua". Flags of 0 ask for an exact, case-sensitive match.
std::expected<EntryReader, KitError> KitPackage::open_file(std::string_view manifest_path) const {
  const std::string name = "files/" + std::string(manifest_path);
  zip_file_t* file = zip_fopen(impl_->archive, name.c_str(), 0);
  if (file == nullptr) return std::unexpected(zip_failure(zip_get_error(impl_->archive)));
  auto impl = std::make_unique<EntryReader::Impl>();
  impl->file = file;
  return EntryReader(std::move(impl));
}

namespace {

std::expected<std::string, KitError> read_manifest_text(zip_t* archive) {
  zip_file_t* file = zip_fopen(archive, std::string(kManifestEntry).c_str(), 0);
  if (file == nullptr) return std::unexpected(KitError::of(Code::ArchiveInvalid, "sin manifiesto"));
  // One byte more than the limit is enough to tell a manifest of exactly kMaxManifestBytes from a
  // larger one, without relying on the size the archive declares.
  std::string text(kMaxManifestBytes + 1, '\0');
  std::size_t filled = 0;
  // Starts as an empty success and only carries a read error past zip_fclose; the text itself is
  // returned separately.
  std::expected<std::string, KitError> result;
  while (filled < text.size()) {
    const zip_int64_t n = zip_fread(file, text.data() + filled, text.size() - filled);
    if (n < 0) {
      result = std::unexpected(zip_failure(zip_file_get_error(file)));
      break;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  zip_fclose(file);
  if (!result) return result;
  if (filled > kMaxManifestBytes) return std::unexpected(KitError::of(Code::ArchiveInvalid, "manifiesto demasiado grande"));
  text.resize(filled);
  return text;
}

// Requires the archive and the manifest to name the same files. An undeclared entry fails at once
// by name, while missing ones are found after the loop.
std::expected<void, KitError> check_entries(zip_t* archive, const KitManifest& manifest) {
  std::set<std::string, std::less<>> declared;
  for (const ManifestFile& file : manifest.files) declared.insert("files/" + file.path);
  std::set<std::string, std::less<>> seen;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (raw == nullptr) return std::unexpected(zip_failure(zip_get_error(archive)));
    const std::string_view name = raw;
    if (name == kManifestEntry) continue;
    // Folder entries such as "files/scripts/" are not in the manifest and are passed over. A
    // folder outside "files/" still fails as undeclared.
    if (name.starts_with("files/") && name.ends_with('/')) continue;
    if (!declared.contains(name)) {
      return std::unexpected(KitError::of(Code::ArchiveInvalid, "entrada no declarada " + std::string(name)));
    }
    seen.emplace(name);
  }
  // Every name in seen was found in declared, so a difference can only mean that a declared file
  // is absent.
  if (seen != declared) return std::unexpected(KitError::of(Code::ArchiveInvalid, "faltan archivos declarados"));
  return {};
}

}  // namespace

// Each step relies on the one before: text within the limit, parsed, validated, then compared with
// the entries. A KitPackage is therefore returned only with a manifest that passed all of them.
std::expected<KitPackage, KitError> read_kit_package(const KitFile& file) {
  // The archive reader gets its own descriptor of the same open file (libzip owns it once the
  // archive opens). KitFile's reads are positioned, so they never disturb the reader's offset.
  const int fd = ::dup(file.native_handle());
  if (fd < 0) return std::unexpected(io_error({errno, std::generic_category()}));
  int error_code = 0;
  zip_t* archive = zip_fdopen(fd, 0, &error_code);
  // libzip takes the descriptor only on success, so on this path it is still ours to close.
  if (archive == nullptr) {
    ::close(fd);
    return std::unexpected(zip_failure_code(error_code));
  }
  auto impl = std::make_unique<KitPackage::Impl>();
  // From here Impl owns the archive, and every early return below discards it.
  impl->archive = archive;

  auto text = read_manifest_text(archive);
  if (!text) return std::unexpected(std::move(text.error()));
  auto manifest = parse_kit_manifest(*text);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  if (auto valid = validate_kit_manifest(*manifest); !valid) return std::unexpected(std::move(valid.error()));
  if (auto entries = check_entries(archive, *manifest); !entries) return std::unexpected(std::move(entries.error()));
  impl->manifest = std::move(*manifest);
  return KitPackage(std::move(impl));
}

}  // namespace qv::kits_core
