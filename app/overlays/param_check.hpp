// overlays/param_check.hpp - checks of an overlay's stored parameters against its kind's fields.
//
// Each check accepts a value or names one problem code; none fails and none changes a value.
// Numbers are compared as 64-bit floats, text lengths are counted in code points, and gift ids,
// colours and action keys are checked byte by byte. A field definition that makes no sense
// (`min` above `max`, a select field without options) only makes every value fail its check.
//
//   validate_params(field, json::Value(5.5))  // ParamCode::InvalidType for an int field
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlays/controls.hpp"
#include "overlays/params.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

// Values are only ever appended.
enum class ParamCode : std::uint8_t {
  UnknownKey,     // a key no field of the kind has
  InvalidType,    // wrong JSON type, an int with a fraction, or a field of unknown type
  OutOfRange,     // below `min` or above `max`
  OutOfStep,      // off the `step` grid
  InvalidOption,  // a select text equal to no option
  TooLong,        // more characters than allowed
  TooShort,       // fewer characters than `min_length`
  InvalidFormat,  // not a colour or not a gift id
  TooManyItems,   // a list or slot list longer than allowed
  InvalidItem,    // an unacceptable list element or gift slot
  DuplicateGift,  // two slots name the same gift id
};

// The fixed text of a code: "unknown_key", "invalid_type", ..., "duplicate_gift".
[[nodiscard]] std::string_view param_code_text(ParamCode code) noexcept;

struct ParamProblem {
  std::string key;
  ParamCode code;

  friend bool operator==(const ParamProblem&, const ParamProblem&) = default;
};

inline constexpr std::uint64_t kDefaultMaxLength = 200;      // text value without `max_length`
inline constexpr std::uint64_t kDefaultItemMaxLength = 100;  // list text element without `item_max_length`
inline constexpr double kRangeStepTolerance = 0.000001;     // in steps

// One "unknown_key" problem per parameter key that names no field, in ascending byte order.
[[nodiscard]] std::vector<ParamProblem> unknown_keys(const ParamMap& params, const std::vector<Field>& fields);

// The problem of one stored value for its field, or nothing when the value is accepted.
[[nodiscard]] std::optional<ParamCode> validate_params(const Field& field, const json::Value& value);

}  // namespace qv::app::overlays
