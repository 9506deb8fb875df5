// qv/log/log.hpp - structured log events and the process-wide log sink.
//
// An event is a level, a target (the area that logs), a dotted key ("db.write_queue_full") and typed
// fields. Code logs through a `Target` constant of its own file; the events go to the one sink
// installed for the process (the daily file writer in the agent, a capture in tests). Before any
// sink is installed, events go to standard error.
//
// Lives on: any thread. `write` never blocks on I/O done by a sink that queues (the file writer).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qv::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

// "TRACE" .. "ERROR", as written into log lines.
[[nodiscard]] std::string_view level_name(Level level);

// A field value: the JSON scalar kinds a log line carries.
using FieldValue = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string>;

struct Field {
  std::string name;
  FieldValue value;

  Field(std::string_view field_name, std::string_view text) : name(field_name), value(std::string(text)) {}
  Field(std::string_view field_name, const char* text) : name(field_name), value(std::string(text)) {}
  Field(std::string_view field_name, const std::string& text) : name(field_name), value(text) {}
  Field(std::string_view field_name, bool flag) : name(field_name), value(flag) {}
  Field(std::string_view field_name, double number) : name(field_name), value(number) {}
  Field(std::string_view field_name, std::nullptr_t) : name(field_name), value(nullptr) {}
  template <class Int>
    requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>)
  Field(std::string_view field_name, Int number) : name(field_name) {
    if constexpr (std::is_signed_v<Int>) {
      value = static_cast<std::int64_t>(number);
    } else {
      value = static_cast<std::uint64_t>(number);
    }
  }
};

// One event as a sink sees it. The views are valid only during `Sink::write`.
struct Record {
  Level level;
  std::string_view target;
  std::string_view key;
  std::span<const Field> fields;
};

// Where events go. Implementations must accept calls from any thread at once.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record) = 0;
};

// Installs the process-wide sink and returns the previous one (null for the standard-error default).
std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink);

void write(Level level, std::string_view target, std::string_view key, std::span<const Field> fields);

// The logging handle of one area: `constexpr qv::log::Target kLog{"db"};` then
// `kLog.warn("db.write_queue_full", {{"queue", 1024}});`.
struct Target {
  std::string_view name;

  void trace(std::string_view key, std::initializer_list<Field> fields = {}) const {
    write(Level::Trace, name, key, std::span(fields.begin(), fields.size()));
  }
  void debug(std::string_view key, std::initializer_list<Field> fields = {}) const {
    write(Level::Debug, name, key, std::span(fields.begin(), fields.size()));
  }
  void info(std::string_view key, std::initializer_list<Field> fields = {}) const {
    write(Level::Info, name, key, std::span(fields.begin(), fields.size()));
  }
  void warn(std::string_view key, std::initializer_list<Field> fields = {}) const {
    write(Level::Warn, name, key, std::span(fields.begin(), fields.size()));
  }
  void error(std::string_view key, std::initializer_list<Field> fields = {}) const {
    write(Level::Error, name, key, std::span(fields.begin(), fields.size()));
  }
};

}  // namespace qv::log
