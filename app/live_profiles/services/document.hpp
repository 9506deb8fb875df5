// live_profiles/services/document.hpp - the check every stored live profile passes.
//
// `check_profile_document` stamps the document with its id, base version and trimmed name, lets
// enabled rules through only when they compile, keeps disabled rules (drafts) as written when their
// identity holds, and checks the limits of the whole document (50 games, 256 KiB of compact text).
// The checked document is the compiled profile written back as canonical JSON with the drafts put
// back at their places. Issues come sorted by path, then code, without repeats, "too_many_games"
// first.
//
// Lives on: any thread (pure function).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/live_actions/compiled_profile.hpp"
#include "qv/live_actions/issue.hpp"

namespace qv::app::live_profiles {

inline constexpr std::size_t kMaxGames = 50;
inline constexpr std::size_t kMaxDocumentBytes = 262144;

struct CheckedDocument {
  json::Value document;
  live_actions::CompiledProfile compiled;
};

[[nodiscard]] std::expected<CheckedDocument, std::vector<live_actions::Issue>> check_profile_document(
    json::Value document, const std::string& profile_id, std::int64_t base_version);

}  // namespace qv::app::live_profiles
