// qv/db/schema.hpp - the agent's schema as its ordered list of migrations.
//
// Migration N is entry N-1 of `migrations()`, one SQL script of one or more statements; a file's
// "PRAGMA user_version" holds how many have been applied (0 for a new file). The list only ever
// grows at its end: a migration that has shipped is never edited, removed or reordered, since
// files in the field record progress by position.
//
// Lives on: any thread (constant data).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace qv::db {

inline constexpr std::size_t kSchemaVersion = 10;

// The ten migration scripts, oldest first.
[[nodiscard]] std::span<const std::string_view> migrations() noexcept;

}  // namespace qv::db
