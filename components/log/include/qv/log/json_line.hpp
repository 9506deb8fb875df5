// qv/log/json_line.hpp - one log event as one line of JSON text.
//
// The line is a single object with its keys in ascending byte order: `ts` (the UTC time, as
// "2024-05-01T12:00:00.250Z"), `level` ("TRACE" .. "ERROR"), `target`, `msg` (the event's dotted
// key) and the event's fields as `RedactingRecorder` records them; it ends with "\n". The four
// keys of the line itself always hold the event's own values: a field named "ts", "level",
// "target" or "msg" is written as "field.ts", "field.level", "field.target" or "field.msg"
// instead. Among fields, a later one replaces an earlier one of the same name, after that renaming.
//
// Lives on: any thread (pure function).
#pragma once

#include <cstdint>
#include <string>

#include "qv/log/log.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::log {

[[nodiscard]] std::string format_json_line(const Record& record, std::int64_t ts_unix_ms, const PathRedactor& paths);

}  // namespace qv::log
