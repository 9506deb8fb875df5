// live_profiles/services/profile_copy.hpp - naming and building a copy of a profile document.
//
// A copy's name is the trimmed name cut to leave room for the suffix within 80 characters
// (" (copia)" leaves 72, " (esta PC)" 70), counted in Unicode scalars. A copied document gets the
// new id and name, version 0 and no games, so it never takes a game from its original.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qv/json/value.hpp"

namespace qv::app::live_profiles {

inline constexpr std::size_t kMaxProfileNameChars = 80;
inline constexpr std::string_view kDuplicateSuffix = " (copia)";
inline constexpr std::string_view kConflictSuffix = " (esta PC)";

[[nodiscard]] std::string copy_name(std::string_view name, std::string_view suffix);
[[nodiscard]] json::Value copy_document(const json::Value& document, const std::string& profile_id,
                                        const std::string& name);

}  // namespace qv::app::live_profiles
