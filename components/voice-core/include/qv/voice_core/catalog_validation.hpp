// qv/voice_core/catalog_validation.hpp - checks that make a fetched catalogue safe to use.
//
// A fetched catalogue names files to create, addresses to fetch and credits to show; each file
// entry passes twelve checks in a fixed order, and the first failure names its field path and a
// snake_case code ("models[3].url: url_not_https"). Addresses go only to the policy's hosts
// (exact, case-sensitive) or, when allowed, over plain http to 127.0.0.1 or localhost; an address
// on the model hub must name an allowed repository, or a pinned one at its pinned revision.
// Lives on: any thread (pure functions).
// Errors: CatalogFileIssue from `validate_catalog_file`; qv::voice_core::VoiceError (InvalidInput)
// from `check_file_entry`.
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::voice_core {

struct CatalogPolicy {
  std::vector<std::string> allowed_hosts;
  std::vector<std::string> allowed_repositories;                   // owner "/" name
  std::vector<std::pair<std::string, std::string>> pinned_repositories;  // repository, revision
  std::uint64_t max_size = 0;
  std::uint64_t max_entries = 1024;  // longest list a whole catalogue may hold, each of its five
  bool allow_loopback_http = false;
};

// What the voice pipeline checks fetched catalogues against: the hub and CDN hosts, the speech
// and speech-recognition repositories, the processing repositories pinned at their built-in
// revisions, 2 GiB, 1024 entries per list, no loopback http.
[[nodiscard]] CatalogPolicy default_catalog_policy();

struct CatalogFileIssue {
  std::string path;  // prefix + ".id", ".file", ".url", ".sha256", ".size", ".license" or ".attribution"
  std::string code;  // "unsafe_id", "url_not_https", ...

  // "<path>: <code>"
  [[nodiscard]] std::string display() const { return path + ": " + code; }
  friend bool operator==(const CatalogFileIssue&, const CatalogFileIssue&) = default;
};

// `pin` lets pinned repositories through at their revision (the voice pipeline sets it for the
// processing entries only).
[[nodiscard]] std::expected<void, CatalogFileIssue> validate_catalog_file(const CatalogFile& entry,
                                                                          std::string_view prefix,
                                                                          const CatalogPolicy& policy, bool pin);

// 1-128 bytes of ASCII letters, digits, '-', '.', '_'; no leading '.' or '-', no "..", and (when
// longer than 2 bytes) no ".part" or ".ok" ending.
[[nodiscard]] bool is_safe_file_name(std::string_view name);

// At most `max_bytes`, not blank, no C0 or C1 control character and no DEL.
[[nodiscard]] bool is_clean_text(std::string_view text, std::size_t max_bytes);

// "es", "ast", "pt-br", "zh-hant2": 2-3 lower-case letters, optionally '-' and 2-8 of a-z0-9.
[[nodiscard]] bool is_valid_lang_tag(std::string_view tag);

// "0.1.44153" -> [0, 1, 44153]; 1 to 4 decimal u64 pieces (optional '+'), white space trimmed.
[[nodiscard]] std::optional<std::vector<std::uint64_t>> parse_min_agent_version(std::string_view text);

// The part before the first '-' or '+': "0.2.0-beta.1+7" -> "0.2.0".
[[nodiscard]] std::string version_core(std::string_view version);

// InvalidInput "nombre de archivo inválido: \"...\"" or "sha256 o tamaño inválido en <id>".
[[nodiscard]] std::expected<void, VoiceError> check_file_entry(const CatalogFile& entry);

}  // namespace qv::voice_core
