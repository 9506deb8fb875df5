// qv/log/log.cpp - the process-wide sink and the standard-error default.
#include "qv/log/log.hpp"

#include <atomic>
#include <cstdio>
#include <string>

namespace qv::log {
namespace {

// The process-wide sink: the logger is one of the few services the whole process shares.
std::atomic<std::shared_ptr<Sink>>& installed_sink() {
  static std::atomic<std::shared_ptr<Sink>> sink;
  return sink;
}

void append_value(std::string& out, const FieldValue& value) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<V, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<V, std::string>) {
          out += v;
        } else {
          out += std::to_string(v);
        }
      },
      value);
}

// Before logging starts, events still reach a person: one plain line on standard error.
void write_to_stderr(const Record& record) {
  std::string line;
  line += level_name(record.level);
  line += ' ';
  line += record.target;
  line += ' ';
  line += record.key;
  for (const Field& field : record.fields) {
    line += ' ';
    line += field.name;
    line += '=';
    append_value(line, field.value);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  return installed_sink().exchange(std::move(sink));
}

void write(Level level, std::string_view target, std::string_view key, std::span<const Field> fields) {
  const Record record{level, target, key, fields};
  if (const std::shared_ptr<Sink> sink = installed_sink().load()) {
    sink->write(record);
    return;
  }
  write_to_stderr(record);
}

}  // namespace qv::log
