// qv/i18n/flatten.hpp - one namespace document turned into full keys and texts.
//
// Lives on: the thread building the catalogue (pure function over its arguments).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qv/json/node.hpp"

namespace qv::i18n::detail {

// Enters every string leaf of `value` into `texts` under `prefix` followed by its path (a "."
// between names, none right after a prefix ending in ":"). Members are visited as written, so a
// repeated key keeps its later text. Fails with "<prefix> no es un objeto" when `value` is not an
// object, and with "<key>: solo strings y objetos" at the first leaf of another kind.
template <class TextMap>
[[nodiscard]] std::expected<void, std::string> flatten_document(const json::Node& value, std::string_view prefix,
                                                                TextMap& texts);

template <class TextMap>
std::expected<void, std::string> flatten_document(const json::Node& value, std::string_view prefix, TextMap& texts) {
  if (value.kind != json::Kind::Object) {
    return std::unexpected(std::string(prefix) + " no es un objeto");
  }
  for (std::size_t i = 0; i < value.items.size(); ++i) {
    std::string key(prefix);
    if (!prefix.ends_with(':')) key += '.';
    key += value.keys[i];
    const json::Node& member = value.items[i];
    if (member.kind == json::Kind::String) {
      texts.insert_or_assign(std::move(key), member.text);
      continue;
    }
    if (member.kind == json::Kind::Object) {
      std::expected<void, std::string> nested = flatten_document(member, key, texts);
      if (!nested) return nested;
      continue;
    }
    return std::unexpected(key + ": solo strings y objetos");
  }
  return {};
}

}  // namespace qv::i18n::detail
