// qv/json/detail/reader_core.hpp - the non-template parts of the strict reader.
//
// Scalar reads, variant lookup and the record expectation texts, compiled once in src/ and called
// by the templates of strict_reader.hpp.
//
// Lives on: any thread (pure functions).
// Errors: qv::json::ReadError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"

namespace qv::json::detail {

[[nodiscard]] std::expected<bool, ReadError> read_bool(NodeView view);
[[nodiscard]] std::expected<std::string, ReadError> read_string(NodeView view);
// An integer within [0, max] or [min, max]; `name` is the width named in errors ("u8", "i64").
[[nodiscard]] std::expected<std::uint64_t, ReadError> read_unsigned(NodeView view, std::uint64_t max,
                                                                    std::string_view name);
[[nodiscard]] std::expected<std::int64_t, ReadError> read_signed(NodeView view, std::int64_t min, std::int64_t max,
                                                                 std::string_view name);
// Any JSON number; `name` is "f32" or "f64".
[[nodiscard]] std::expected<double, ReadError> read_number(NodeView view, std::string_view name);
// The nearest float; beyond the float range an infinity of the same sign.
[[nodiscard]] float narrow_to_float(double value) noexcept;

struct VariantRules {
  bool index_accepted = false;
  bool empty_payload_accepted = false;
};

// The position in `names` of the variant the value names (its text, or a one-member object).
[[nodiscard]] std::expected<std::size_t, ReadError> read_variant(NodeView view, std::span<const std::string_view> names,
                                                                 VariantRules rules);

// "struct Badges", "struct Badges with 6 elements", "2 elements in sequence".
[[nodiscard]] std::string struct_expectation(std::string_view name);
[[nodiscard]] std::string struct_length_expectation(std::string_view name, std::size_t count);
[[nodiscard]] std::string sequence_length_expectation(std::size_t count);

// The error of an exception thrown by a custom reader or by an allocation.
[[nodiscard]] ReadError exception_error(std::exception_ptr thrown);

}  // namespace qv::json::detail
