// qv/json/parse_value.cpp - a JSON text to a free value with the nesting cap.
//
// nlohmann's parser walks the text without recursion and asks the callback before it opens each
// array or object; past the cap the container is discarded unbuilt and the parse fails.
#include "qv/json/parse_value.hpp"

#include <exception>

#include "qv/json/node.hpp"

namespace qv::json {

std::expected<Value, ReadError> parse_value(std::string_view text) {
  bool too_deep = false;
  const Value::parser_callback_t cap = [&too_deep](int depth, Value::parse_event_t event, Value&) {
    const bool opens = event == Value::parse_event_t::object_start || event == Value::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= kMaxDepth) too_deep = true;
    return !too_deep;
  };
  try {
    Value value = Value::parse(text.begin(), text.end(), cap, false);
    if (too_deep) return std::unexpected(ReadError{"recursion limit exceeded"});
    if (value.is_discarded()) return std::unexpected(ReadError{"invalid JSON text"});
    return value;
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what()});
  }
}

}  // namespace qv::json
