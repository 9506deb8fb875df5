// updates_core/src/linux/package_entries.cpp - reading and checking the entries of an agent package.
#include "linux/package_entries.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "qv/updates_core/install_package.hpp"
#include "qv/updates_core/installation.hpp"

namespace qv::updates_core::detail {
namespace {

// Opens a zip held in memory and turns its directory into a list of entries, refusing the whole
// package at the first one that breaks a rule. Each entry passes checks on its path, type,
// encryption, compression and size before it joins the list. Clashes between files and folders,
// and the presence of an executable agent program, are judged after the loop because they depend
// on the full set. Nothing is extracted here; refusals carry the kind Package.
std::unexpected<SelfUpdateError> refused(std::string description) {
  return std::unexpected(SelfUpdateError{SelfUpdateError::Kind::Package, std::move(description)});
}

// Why `path` (a folder's trailing "/" already cut) cannot be written below the version folder.
std::optional<std::string_view> path_refusal(std::string_view path) {
  if (path.empty()) return "nombre vacío";
  if (path.front() == '/') return "ruta absoluta";
  // Running while `from` equals the size catches a trailing slash: for "a/", `from` becomes 2, the
  // last part is empty and the path is refused.
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    const std::string_view part = path.substr(from, slash - from);
    if (part.empty()) return "componente vacío";
    if (part == "." || part == "..") return "componente \".\" o \"..\"";
    from = slash + 1;
  }
  return std::nullopt;
}

// The defaults serve entries without a Unix mode: allowed, but not executable.
struct EntryType {
  bool allowed = true;
  bool executable = false;
};

// The entry's type from its Unix mode, when the archive recorded one; other systems record no links.
EntryType entry_type(zip_t* archive, zip_uint64_t index, bool folder) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX) {
    return {};
  }
  // The upper 16 bits hold the Unix mode: 0x81ED0000 gives octal 100755, a regular file that may
  // be executed.
  const mode_t mode = attributes >> 16U;
  const mode_t type = mode & S_IFMT;
  // A mode without type bits passes; otherwise the type must agree with the trailing slash of the
  // name, which shuts out symbolic links and devices.
  const bool allowed = type == 0 || type == (folder ? S_IFDIR : S_IFREG);
  return {allowed, !folder && (mode & 0111U) != 0};
}

}  // namespace

std::expected<Archive, SelfUpdateError> open_package(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    // libzip takes over the source only when opening succeeds, so after a failure it must be freed
    // here.
    if (source != nullptr) zip_source_free(source);
    // The text is copied before zip_error_fini, which releases the storage behind it.
    std::string text = std::string("el paquete no es un zip válido: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return refused(std::move(text));
  }
  zip_error_fini(&error);
  return Archive(archive);
}

std::expected<std::vector<PackageEntry>, SelfUpdateError> checked_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > kMaxPackageEntries) return refused("demasiadas entradas");
  std::vector<PackageEntry> entries;
  std::set<std::string, std::less<>> names;
  std::set<std::string, std::less<>> files;
  std::set<std::string, std::less<>> folders;  // named or implied by a deeper entry
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The raw flag returns the name as stored, without converting its encoding.
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      return refused(std::string("entrada ilegible: ") + zip_strerror(archive));
    }
    std::string name = stat.name;
    PackageEntry entry{i, name, name.ends_with('/'), false, stat.size};
    // With the slash cut, "a/" and "a" become the same path and count as a repeated entry.
    if (entry.folder) entry.path.pop_back();
    if (const auto why = path_refusal(entry.path)) return refused("entrada " + name + ": " + std::string(*why));
    const EntryType type = entry_type(archive, i, entry.folder);
    if (!type.allowed) return refused("entrada " + name + ": no es un archivo ni una carpeta");
    entry.executable = type.executable;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      return refused("entrada " + name + ": cifrada");
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && zip_compression_method_supported(stat.comp_method, 0) == 0) {
      return refused("entrada " + name + ": método de compresión no admitido");
    }
    // `total` never passes kMaxInstalledBytes, so the unsigned subtraction cannot wrap. With a
    // limit of 100 and a total of 90, a size of 11 is refused.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || (entry.folder && entry.size != 0) || entry.size > kMaxEntryBytes ||
        entry.size > kMaxInstalledBytes - total) {
      return refused("entrada " + name + ": tamaño no admitido");
    }
    total += entry.size;
    if (!names.insert(entry.path).second) return refused("entrada repetida " + name);
    // For "a/b/c" this records "a" and "a/b".
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1)) {
      folders.insert(entry.path.substr(0, slash));
    }
    (entry.folder ? folders : files).insert(entry.path);
    entries.push_back(std::move(entry));
  }
  // Checked after the loop, since a file "a" may come before or after "a/b".
  for (const std::string& file : files) {
    if (folders.contains(file)) return refused("entrada " + file + ": es a la vez archivo y carpeta");
  }
  const auto program = std::find_if(entries.begin(), entries.end(), [](const PackageEntry& entry) {
    return !entry.folder && entry.path == kAgentProgram;
  });
  // An archive without Unix modes fails here, because its entries are never marked executable.
  if (program == entries.end() || !program->executable) {
    return refused("el paquete no trae el programa " + std::string(kAgentProgram) + " ejecutable");
  }
  return entries;
}

}  // namespace qv::updates_core::detail
