// qv/log/json_line.cpp - the JSON line of one event.
#include "qv/log/json_line.hpp"

#include <array>
#include <string_view>

#include "qv/json/value.hpp"
#include "qv/log/redacting_recorder.hpp"
#include "qv/text/time_format.hpp"

namespace qv::log {
namespace {

// Builds the line in two passes: the event's fields go through the recorder, which redacts them,
// and then the line's own four keys are added to the resulting object. Fields that bear one of
// these names are moved aside first, so neither value overwrites the other.
constexpr std::array kLineKeys = {std::string_view("ts"), std::string_view("level"), std::string_view("target"),
                                  std::string_view("msg")};
constexpr std::string_view kRenamedFieldPrefix = "field.";

bool is_line_key(std::string_view name) {
  for (const std::string_view key : kLineKeys) {
    if (name == key) return true;
  }
  return false;
}

}  // namespace

std::string format_json_line(const Record& record, std::int64_t ts_unix_ms, const PathRedactor& paths) {
  RedactingRecorder recorder(paths);
  std::string renamed;
  for (const Field& field : record.fields) {
    // A field "ts" is recorded as "field.ts"; if the event also has a field really named
    // "field.ts", the later of the two stays.
    if (!is_line_key(field.name)) {
      recorder.record(field.name, field.value);
      continue;
    }
    renamed.assign(kRenamedFieldPrefix);
    renamed += field.name;
    recorder.record(renamed, field.value);
  }
  json::Value line = recorder.take();
  // These four values are set after `take`, so they do not pass through the recorder's redaction.
  line["ts"] = text::format_utc_millis(ts_unix_ms);
  line["level"] = level_name(record.level);
  line["target"] = record.target;
  line["msg"] = record.key;
  std::string text = json::to_text(line);
  text += '\n';
  return text;
}

}  // namespace qv::log
