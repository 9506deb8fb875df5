// qv/log/capture_sink.cpp - in-memory sink for tests.
#include "qv/log/capture_sink.hpp"

#include <algorithm>

namespace qv::log {

// Keeps events in memory so that a test can ask afterwards what was logged. A `ScopedCapture` puts
// its `CaptureSink` in place as the process-wide sink for its own lifetime, so code under test
// logs as usual. `write` and the queries share one mutex, and the queries hand back copies, which
// stay valid while other threads go on logging.
std::optional<FieldValue> CapturedEvent::field(std::string_view name) const {
  // The last field of a name wins, as in a written log line.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (it->name == name) return it->value;
  }
  return std::nullopt;
}

std::string CapturedEvent::text(std::string_view name) const {
  const std::optional<FieldValue> value = field(name);
  if (!value) return {};
  // A field of another type also gives an empty text: the number 1024 yields "", not "1024".
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return {};
}

void CaptureSink::write(const Record& record) {
  // The record's views end with this call, so the event owns copies; they are made before the lock
  // to keep it short.
  CapturedEvent event{record.level, std::string(record.target), std::string(record.key),
                      std::vector<Field>(record.fields.begin(), record.fields.end())};
  const std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::vector<CapturedEvent> CaptureSink::events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

std::vector<CapturedEvent> CaptureSink::events_with_key(std::string_view key) const {
  std::vector<CapturedEvent> matching;
  const std::lock_guard lock(mutex_);
  std::ranges::copy_if(events_, std::back_inserter(matching),
                       [key](const CapturedEvent& e) { return e.key == key; });
  return matching;
}

std::size_t CaptureSink::count(std::string_view key) const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(events_, [key](const CapturedEvent& e) { return e.key == key; }));
}

// `set_sink` is given `sink_`, so `sink_` must be declared before `previous_`.
ScopedCapture::ScopedCapture() : sink_(std::make_shared<CaptureSink>()), previous_(set_sink(sink_)) {}

// Nested captures must end in reverse order, or an older sink comes back too early; a null
// `previous_` restores standard error.
ScopedCapture::~ScopedCapture() { set_sink(std::move(previous_)); }

}  // namespace qv::log
