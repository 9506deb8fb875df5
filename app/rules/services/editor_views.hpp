// rules/services/editor_views.hpp - the editor's answers built from the cloud's documents.
//
// Only the members the editor names are read; everything else passes through as the cloud sent
// it. Defaults: an array member that is absent or not an array is [], `config` and `meta` are
// null when absent, and a document that is not an object yields only defaults.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>

#include "qv/json/value.hpp"

namespace qv::app::rules {

// {game, actions, config, meta, warnings, templates, flags {rules_editor, rule_test_event}}.
[[nodiscard]] json::OrderedValue editor_view(const json::Value& game, const json::Value& actions,
                                             const json::Value& config, const json::Value& templates,
                                             const json::Value& flags);
// {catalog_version, items, user_region}.
[[nodiscard]] json::OrderedValue gifts_view(const json::Value& answer);
// {seq, valid, document_bytes, issues, warnings}.
[[nodiscard]] json::OrderedValue validation_view(std::uint64_t seq, const json::Value& answer);
// {config, meta, warnings}, for save and reset.
[[nodiscard]] json::OrderedValue config_view(const json::Value& answer);
// The answer's `config_version` when it is a non-negative integer, else 0.
[[nodiscard]] std::uint64_t config_version_of(const json::Value& answer);

}  // namespace qv::app::rules
