// overlays/tests/builtin_fixture.hpp - the kinds of the built-in package, read once per test binary.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include "overlays/builtin_package.hpp"
#include "overlays/manifest.hpp"

namespace qv::app::overlays::testing {

inline const PackageState& builtin() {
  static const PackageState package = embedded_package();
  return package;
}

// The built-in kind with this id; a test that asks for a missing kind fails.
inline const Kind& builtin_kind(std::string_view id) {
  static const Kind kNone{};
  const Kind* kind = find_kind(builtin().manifest.kinds, id);
  EXPECT_NE(kind, nullptr) << "no built-in kind " << id;
  return kind != nullptr ? *kind : kNone;
}

}  // namespace qv::app::overlays::testing
