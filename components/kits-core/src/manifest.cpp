// qv/kits_core/manifest.cpp - reading the kit manifest strictly and checking its values.
#include "qv/kits_core/manifest.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "qv/json/json.hpp"
#include "qv/text/utf8.hpp"

namespace qv::kits_core {

// Turns manifest text into a typed record and checks its values, in two separate calls. Parsing
// refuses unknown keys on the raw JSON nodes and then reads the record through the shapes declared
// here; validation applies the value rules to the result. Parsing does not run the validation, so
// a caller needs both, in that order. Either stage stops at a problem and reports it as an invalid
// manifest.
constexpr auto json_shape(std::type_identity<KitTarget>) {
  return qv::json::enumeration<KitTarget>({{"gtav", KitTarget::Gtav}, {"fivem", KitTarget::Fivem}, {"web", KitTarget::Web}});
}

constexpr auto json_shape(std::type_identity<Requirement>) {
  return qv::json::enumeration<Requirement>({{"scripthookv", Requirement::ScriptHookV},
                                             {"shvdn3", Requirement::Shvdn3},
                                             {"fivem-server", Requirement::FivemServer}});
}

namespace {

// Both key lists must be kept in step with the record shapes below: a field added to a shape but
// not to its list is refused as unknown before the record is read.
constexpr std::array<std::string_view, 3> kFileKeys = {"path", "sha256", "size"};
constexpr std::array<std::string_view, 10> kManifestKeys = {"schema", "game_id", "slug",  "name",     "version",
                                                            "target", "git_commit", "entry", "requires", "files"};

// Refuses an object member whose key is not in `keys`, with the reader's usual wording.
template <std::size_t N>
std::expected<void, qv::json::ReadError> only_keys(qv::json::NodeView view, const std::array<std::string_view, N>& keys) {
  return view.each_member([&](std::string_view key, qv::json::NodeView) -> std::expected<void, qv::json::ReadError> {
    if (std::ranges::find(keys, key) != keys.end()) return {};
    std::string expected;
    // For the file keys this builds "`path`, `sha256`, `size`", with no comma before the first.
    for (std::size_t i = 0; i < N; ++i) expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", keys[i]);
    return std::unexpected(qv::json::ReadError{fmt::format("unknown field `{}`, expected one of {}", key, expected)});
  });
}

}  // namespace

constexpr auto json_shape(std::type_identity<ManifestFile>) {
  return qv::json::record<ManifestFile>("ManifestFile", qv::json::field("path", &ManifestFile::path),
                                        qv::json::field("sha256", &ManifestFile::sha256),
                                        qv::json::field("size", &ManifestFile::size));
}

// The member is called `requires_` because `requires` is a C++20 keyword; the JSON key has no
// underscore.
constexpr auto json_shape(std::type_identity<KitManifest>) {
  using qv::json::field;
  return qv::json::record<KitManifest>(
      "KitManifest", field("schema", &KitManifest::schema), field("game_id", &KitManifest::game_id),
      field("slug", &KitManifest::slug), field("name", &KitManifest::name), field("version", &KitManifest::version),
      field("target", &KitManifest::target), field("git_commit", &KitManifest::git_commit),
      field("entry", &KitManifest::entry), field("requires", &KitManifest::requires_),
      field("files", &KitManifest::files));
}

namespace {

// The manifest read with every key outside the two lists refused, before the record is read.
struct StrictManifest {
  // The wrapper exists because shapes are chosen by type. KitManifest keeps its plain record
  // shape, which read_strict uses itself; a custom shape on KitManifest would make that function
  // call itself.
  KitManifest manifest;
};

std::expected<StrictManifest, qv::json::ReadError> read_strict(qv::json::NodeView view) {
  if (auto top = only_keys(view, kManifestKeys); !top) return std::unexpected(std::move(top.error()));
  auto keys = view.each_member([](std::string_view key, qv::json::NodeView value) -> std::expected<void, qv::json::ReadError> {
    // A "files" value that is not an array is passed over here and left to the typed read below.
    if (key != "files" || value.kind() != qv::json::Kind::Array) return {};
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto file_keys = only_keys(value.element(i), kFileKeys); !file_keys) return file_keys;
    }
    return {};
  });
  if (!keys) return std::unexpected(std::move(keys.error()));
  // Runs after the key checks, so an unknown key is reported ahead of a wrongly typed value.
  auto manifest = qv::json::read_node<KitManifest>(view);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  return StrictManifest{std::move(*manifest)};
}

constexpr auto json_shape(std::type_identity<StrictManifest>) { return qv::json::custom<StrictManifest>(read_strict); }

}  // namespace

std::expected<KitManifest, KitError> parse_kit_manifest(std::string_view text) {
  auto read = qv::json::read_text<StrictManifest>(text);
  // Broken JSON, unknown keys and wrong types share one error code; the reader's message tells
  // them apart.
  if (!read) return std::unexpected(KitError::of(Code::ManifestInvalid, read.error().message));
  return std::move(read->manifest);
}

// Reports the first rule broken, naming the key, so the order of the tests decides which message a
// manifest with several faults gets.
std::expected<void, KitError> validate_kit_manifest(const KitManifest& m) {
  const auto invalid = [](std::string_view key) { return std::unexpected(KitError::of(Code::ManifestInvalid, key)); };
  if (m.schema != kManifestSchema) return invalid("schema");
  if (!is_game_id(m.game_id)) return invalid("game_id");
  if (!is_slug(m.slug)) return invalid("slug");
  // The length is counted in Unicode scalars, not bytes: "Año" counts as 3 although it takes 4
  // bytes in UTF-8.
  const std::size_t name_chars = qv::text::scalar_count(m.name);
  if (name_chars < 1 || name_chars > 80) return invalid("name");
  if (!parse_kit_version(m.version)) return invalid("version");
  if (m.git_commit && !is_git_commit(*m.git_commit)) return invalid("git_commit");
  // A set drops repeats, so a requirement listed twice gives a set of 1 against a list of 2. An
  // empty list passes.
  if (std::set<Requirement>(m.requires_.begin(), m.requires_.end()).size() != m.requires_.size()) {
    return invalid("requires");
  }
  if (m.files.empty() || m.files.size() > kMaxManifestFiles) return invalid("files");
  for (const ManifestFile& file : m.files) {
    if (!is_sha256_hex(file.sha256) || file.size > kMaxKitFileBytes) {
      return std::unexpected(KitError::of(Code::ManifestInvalid, fmt::format("files[{}]", file.path)));
    }
  }
  // The list serves twice: for the path rules over all files and for finding the entry below.
  std::vector<std::string> paths;
  paths.reserve(m.files.size());
  for (const ManifestFile& file : m.files) paths.push_back(file.path);
  if (auto checked = check_kit_paths(paths); !checked) return checked;
  // A web kit must name an entry that is one of its own files, and other targets must not name
  // one. The comparison is exact, so "Index.html" does not match a listed "index.html".
  if (m.target == KitTarget::Web) {
    if (!m.entry) return invalid("entry");
    const std::size_t entry_chars = qv::text::scalar_count(*m.entry);
    if (entry_chars < 1 || entry_chars > 200 || std::ranges::find(paths, *m.entry) == paths.end()) {
      return invalid("entry");
    }
  } else if (m.entry) {
    return invalid("entry");
  }
  return {};
}

}  // namespace qv::kits_core
