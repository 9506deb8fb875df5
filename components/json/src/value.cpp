// qv/json/value.cpp - text form of values, float32 shortest form, conversions between value types.
#include "qv/json/value.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qv::json {
namespace {

// Converts between the two JSON value types, writes them as text and gives floats a short decimal
// form. convert rebuilds the tree recursively, one case for each type, and serves both to_sorted
// and to_ordered. Members are added in the order the source iterates them, so an order the source
// did not keep cannot come back.
template <class Out, class In>
Out convert(const In& in) {
  switch (in.type()) {
    case In::value_t::array: {
      Out out = Out::array();
      for (const auto& item : in) out.push_back(convert<Out>(item));
      return out;
    }
    case In::value_t::object: {
      Out out = Out::object();
      for (auto it = in.cbegin(); it != in.cend(); ++it) out[it.key()] = convert<Out>(*it);
      return out;
    }
    case In::value_t::boolean: return Out(in.template get<bool>());
    case In::value_t::number_integer: return Out(in.template get<typename In::number_integer_t>());
    case In::value_t::number_unsigned: return Out(in.template get<typename In::number_unsigned_t>());
    case In::value_t::number_float: return Out(in.template get<typename In::number_float_t>());
    case In::value_t::string: return Out(in.template get_ref<const typename In::string_t&>());
    case In::value_t::binary: return Out::binary(in.get_binary());
    case In::value_t::null:
    case In::value_t::discarded: return Out(nullptr);
  }
  return Out(nullptr);
}

}  // namespace

std::string to_text(const Value& value) {
  // An indent of -1 keeps the text on one line, and false leaves non-ASCII characters unescaped.
  // With the replace handler, invalid UTF-8 becomes U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string to_text(const OrderedValue& value) {
  return value.dump(-1, ' ', false, OrderedValue::error_handler_t::replace);
}

// Goes through the shortest text that still identifies the float: 0.1F is written as "0.1" and
// read back as the double 0.1, where a plain cast gives 0.10000000149011612.
double f32(float value) noexcept {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (written.ec != std::errc()) return static_cast<double>(value);
  double shortest = 0.0;
  const auto parsed = std::from_chars(buffer, written.ptr, shortest);
  if (parsed.ec != std::errc()) return static_cast<double>(value);
  return shortest;
}

Value to_sorted(const OrderedValue& value) { return convert<Value>(value); }

OrderedValue to_ordered(const Value& value) { return convert<OrderedValue>(value); }

}  // namespace qv::json
