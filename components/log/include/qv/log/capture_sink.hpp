// qv/log/capture_sink.hpp - a sink that keeps events in memory, for tests.
//
// `ScopedCapture` installs a `CaptureSink` for its lifetime and restores the previous sink after.
//
// Lives on: any thread; `events()` copies under a short lock.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/log/log.hpp"

namespace qv::log {

struct CapturedEvent {
  Level level;
  std::string target;
  std::string key;
  std::vector<Field> fields;

  // The value of the named field, if the event has it.
  [[nodiscard]] std::optional<FieldValue> field(std::string_view name) const;
  // The named field as text; empty when it is absent or not a text.
  [[nodiscard]] std::string text(std::string_view name) const;
};

class CaptureSink final : public Sink {
 public:
  void write(const Record& record) override;

  [[nodiscard]] std::vector<CapturedEvent> events() const;
  [[nodiscard]] std::vector<CapturedEvent> events_with_key(std::string_view key) const;
  [[nodiscard]] std::size_t count(std::string_view key) const;

 private:
  mutable std::mutex mutex_;  // guards the append from many threads
  std::vector<CapturedEvent> events_;
};

class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  [[nodiscard]] CaptureSink& sink() { return *sink_; }
  [[nodiscard]] std::vector<CapturedEvent> events() const { return sink_->events(); }
  [[nodiscard]] std::size_t count(std::string_view key) const { return sink_->count(key); }

 private:
  std::shared_ptr<CaptureSink> sink_;
  std::shared_ptr<Sink> previous_;
};

}  // namespace qv::log
