// qv/kits_core/file_ops.cpp - file states by digest, path comparison and pruning of empty folders.
#include "qv/kits_core/file_ops.hpp"

#include <array>
#include <vector>

#include "digest.hpp"

namespace qv::kits_core {
namespace {

// Non-empty "/"-separated components, and whether the path starts at "/".
struct Components {
  // Kept apart from the parts because "/a/b" and "a/b" split into the same two.
  bool absolute = false;
  std::vector<std::string> parts;
  friend bool operator==(const Components&, const Components&) = default;
};

// Purely textual: "/a//b/" gives absolute with {a, b}, while "." and ".." stay as ordinary parts
// and links are not looked at.
Components components_of(const std::filesystem::path& path) {
  const std::string text = path.string();
  Components out;
  out.absolute = !text.empty() && text.front() == '/';
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    if (slash > start) out.parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

}  // namespace

// Three answers besides an error: nullopt when nothing is there, an empty string when something
// other than a regular file is, and otherwise the SHA-256 in hex. The empty string cannot equal a
// real digest, so such an entry compares as different.
std::expected<std::optional<std::string>, std::error_code> hash_file_if_present(FileSystem& fs,
                                                                                const std::filesystem::path& path) {
  const auto type = fs.entry_type(path);
  if (!type) return std::unexpected(type.error());
  if (*type == EntryType::None) return std::optional<std::string>();
  if (*type != EntryType::Regular) return std::optional<std::string>(std::string());
  auto file = fs.open_read(path);
  if (!file) return std::unexpected(file.error());
  detail::Digest digest = detail::Digest::sha256();
  std::vector<std::uint8_t> block(65536);
  while (true) {
    const auto n = (*file)->read(block);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::optional<std::string>(digest.finish_hex());
    // Only the first n bytes belong to this read; the rest of the block may hold older data.
    digest.update(std::span(block).first(*n));
  }
}

std::expected<std::optional<std::string>, std::error_code> kit_file_state(FileSystem& fs,
                                                                          const std::filesystem::path& root,
                                                                          std::string_view relative) {
  const Components parts = components_of(std::filesystem::path(relative));
  std::filesystem::path folder = root;
  // Checks each parent folder below root first: for "a/b/c.dll" those are a and a/b. A linked
  // parent yields the empty string, so a file reached through it is not taken for the kit's own. A
  // missing parent means the file is absent too.
  for (std::size_t i = 0; i + 1 < parts.parts.size(); ++i) {
    folder /= parts.parts[i];
    const auto type = fs.entry_type(folder);
    if (!type) return std::unexpected(type.error());
    if (*type == EntryType::None) return std::optional<std::string>();
    if (*type == EntryType::Symlink) return std::optional<std::string>(std::string());
    if (*type != EntryType::Directory) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  }
  return hash_file_if_present(fs, join_relative(root, relative));
}

std::filesystem::path join_relative(const std::filesystem::path& root, std::string_view relative) {
  std::filesystem::path out = root;
  // Appending part by part drops a leading "/", which would otherwise make the operator replace
  // root altogether.
  for (const std::string& part : components_of(std::filesystem::path(relative)).parts) out /= part;
  return out;
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.string() == b.string() || components_of(a) == components_of(b);
}

// Strictly below, so a path is not below itself. Whole components are compared, which keeps
// "/games/ab" from counting as below "/games/a".
bool path_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  const Components p = components_of(path);
  const Components r = components_of(root);
  if (p.absolute != r.absolute || p.parts.size() <= r.parts.size()) return false;
  for (std::size_t i = 0; i < r.parts.size(); ++i) {
    if (p.parts[i] != r.parts[i]) return false;
  }
  return true;
}

void prune_empty_parents(FileSystem& fs, const std::filesystem::path& root, const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  while (!paths_equal(folder, root) && path_below(folder, root)) {
    // Stops at the first folder that cannot be removed, such as one still holding files. The loop
    // condition keeps root itself in place.
    if (!fs.remove_empty_directory(folder)) return;
    folder = folder.parent_path();
  }
}

}  // namespace qv::kits_core
