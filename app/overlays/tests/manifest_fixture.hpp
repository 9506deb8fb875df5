// overlays/tests/manifest_fixture.hpp - a small valid manifest and patches of it.
//
// Tests state a malformed document as the base manifest with one JSON pointer set to a new value
// (or removed), so each table row names only what it breaks.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "overlays/manifest.hpp"
#include "qv/json/json.hpp"

namespace qv::app::overlays::testing {

inline json::Value base_manifest() {
  return json::Value::parse(R"({
    "schema": "quorvane-overlays/v1",
    "version": "9.9.9",
    "requires": {"overlay_api": 2},
    "kinds": [{
      "id": "timer",
      "count": {"min": 1, "max": 10, "default": 3},
      "controls": {"schema": "quorvane-controls/v1", "config": [
        {"key": "mode", "type": "select", "label": "Modo", "default": "timer",
         "options": [{"value": "timer", "label": "Cuenta"}, {"value": "auction", "label": "Subasta"}]}
      ]},
      "sources": {"clock": {"op": "timer"}},
      "actions": [{"id": "start", "do": [{"cmd": "start", "source": "clock"}]}]
    }],
    "styles": [{"id": "tm-bar", "w": 800, "h": 170, "kinds": ["timer"]}]
  })");
}

// The document with the value at `pointer` replaced by `value_text` (JSON), or removed when
// `value_text` is empty.
inline json::Value patched(json::Value document, std::string_view pointer, std::string_view value_text) {
  const json::Value::json_pointer at{std::string(pointer)};
  if (value_text.empty()) {
    document[at.parent_pointer()].erase(at.back());
    return document;
  }
  document[at] = json::Value::parse(value_text);
  return document;
}

// The error text of `parse_manifest`, or "" when the manifest is accepted.
inline std::string manifest_error(const json::Value& document) {
  const auto manifest = parse_manifest(document);
  return manifest ? std::string() : manifest.error().text;
}

struct PatchCase {
  std::string_view pointer;
  std::string_view value;     // JSON text; empty removes the key
  std::string_view expected;  // the error text; empty when the manifest reads
};

inline void expect_patch_cases(std::initializer_list<PatchCase> cases) {
  for (const PatchCase& c : cases) {
    EXPECT_EQ(manifest_error(patched(base_manifest(), c.pointer, c.value)), c.expected)
        << c.pointer << " = " << (c.value.empty() ? "(removed)" : c.value);
  }
}

}  // namespace qv::app::overlays::testing
