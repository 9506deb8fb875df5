// qv/local_api/event_record.cpp - reading a game event record with the strict reader.
#include "qv/local_api/event_record.hpp"

#include "qv/json/strict_reader.hpp"

namespace qv::local_api {

std::expected<Event, std::string> read_event(const json::Value& record) {
  auto event = json::read_value<Event>(record);
  if (!event) return std::unexpected(event.error().message);
  return std::move(*event);
}

}  // namespace qv::local_api
