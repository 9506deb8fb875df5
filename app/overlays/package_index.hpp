// overlays/package_index.hpp - the overlay CDN's package index ("quorvane-overlays-index/v1").
//
// The index names, per overlay API level (a decimal text key such as "2"), the package version of
// the stable and the beta channel, and the kind ids withheld on every channel. Unknown keys are
// ignored.
//
// Lives on: any thread (plain values, pure functions).
// Errors: qv::app::overlays::Error with Code::IndexInvalid; its text begins with "index: ".
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "overlays/error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

inline constexpr std::string_view kIndexSchema = "quorvane-overlays-index/v1";

// The package version of each channel.
struct Channels {
  std::string stable;
  std::string beta;
};

struct Index {
  std::string schema;
  std::map<std::string, Channels> api;  // overlay API level as decimal text
  std::vector<std::string> disabled_kinds;
};

// Reads an index and checks its schema: "index: <reader text>" or "index: schema <found>".
[[nodiscard]] std::expected<Index, Error> read_index(const json::Value& document);

constexpr auto json_shape(std::type_identity<Channels>) {
  return json::record<Channels>("Channels", json::field("stable", &Channels::stable),
                                json::field("beta", &Channels::beta));
}

constexpr auto json_shape(std::type_identity<Index>) {
  return json::record<Index>("Index", json::field("schema", &Index::schema), json::field("api", &Index::api),
                             json::field("disabled_kinds", &Index::disabled_kinds, json::kDefault));
}

}  // namespace qv::app::overlays
