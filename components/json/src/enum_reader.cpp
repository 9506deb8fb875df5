// qv/json/enum_reader.cpp - which variant a value names: its text, or a one-member object.
#include <fmt/format.h>

#include "qv/json/detail/reader_core.hpp"
#include "qv/json/error_text.hpp"

namespace qv::json::detail {
namespace {

std::expected<std::size_t, ReadError> find_variant(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  return std::unexpected(unknown_variant(text, names));
}

std::expected<std::size_t, ReadError> variant_at(NodeView view, std::size_t count) {
  const bool in_range = view.kind() == Kind::Unsigned
                            ? view.unsigned_integer() < count
                            : view.integer() >= 0 && static_cast<std::uint64_t>(view.integer()) < count;
  if (!in_range) return std::unexpected(invalid_value(view, fmt::format("variant index 0 <= i < {}", count)));
  return view.kind() == Kind::Unsigned ? static_cast<std::size_t>(view.unsigned_integer())
                                       : static_cast<std::size_t>(view.integer());
}

}  // namespace

std::expected<std::size_t, ReadError> read_variant(NodeView view, std::span<const std::string_view> names,
                                                   VariantRules rules) {
  const Kind kind = view.kind();
  if (kind == Kind::String) return find_variant(view.string(), names);
  if (rules.index_accepted && (kind == Kind::Unsigned || kind == Kind::Integer)) return variant_at(view, names.size());
  if (kind != Kind::Object) return std::unexpected(invalid_type(view, "string or map"));
  if (view.size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));

  std::expected<std::size_t, ReadError> found = std::unexpected(ReadError{});
  auto walked = view.each_member([&](std::string_view key, NodeView payload) -> std::expected<void, ReadError> {
    found = find_variant(key, names);
    if (!found) return std::unexpected(found.error());
    const bool empty_object = payload.kind() == Kind::Object && payload.size() == 0;
    if (payload.kind() == Kind::Null || (rules.empty_payload_accepted && empty_object)) return {};
    return std::unexpected(invalid_type(payload, "unit"));
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return found;
}

}  // namespace qv::json::detail
