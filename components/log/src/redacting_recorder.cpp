// qv/log/redacting_recorder.cpp - one event's fields into a JSON object, secrets and folders removed.
#include "qv/log/redacting_recorder.hpp"

#include <cmath>
#include <string>
#include <type_traits>

#include "json_members.hpp"

namespace qv::log {

// Stores each field in a JSON slot under its name: a sensitive name gets a fixed marker whatever
// its value, other values are converted by type. The recorder keeps only a pointer, so the
// PathRedactor must outlive it.
RedactingRecorder::RedactingRecorder(const PathRedactor& paths) : paths_(&paths) {}

void RedactingRecorder::record(std::string_view name, const FieldValue& value) {
  json::Value& slot = fields_[std::string(name)];
  if (is_sensitive_field_name(name)) {
    slot = kRedacted;
    return;
  }
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          slot = paths_->apply(detail::redact_json_members(v));
        } else if constexpr (std::is_same_v<V, double>) {
          // JSON has no NaN or infinity, so these become null.
          slot = std::isfinite(v) ? json::Value(v) : json::Value(nullptr);
        } else {
          slot = v;
        }
      },
      value);
}

}  // namespace qv::log
