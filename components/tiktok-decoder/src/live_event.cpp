// qv/tiktok_decoder/live_event.cpp - the JSON form of a LiveEvent.
#include "qv/tiktok_decoder/live_event.hpp"

#include "qv/json/writer.hpp"

namespace qv::tiktok_decoder {

// Gives a LiveEvent its JSON form. LiveEvent::to_json builds the ordered object, naming the kind
// through as_str, and the two free to_json functions hand out that same object, one as it is and
// one passed through to_sorted. Every key is written whatever the kind of event, so a reader can
// rely on the key being there.
std::string_view as_str(EventKind kind) noexcept {
  switch (kind) {
    case EventKind::Gift:
      return "gift";
    case EventKind::Comment:
      return "comment";
    case EventKind::Like:
      return "like";
    case EventKind::Follow:
      return "follow";
    case EventKind::Share:
      return "share";
    case EventKind::Subscribe:
      return "subscribe";
    case EventKind::Join:
      return "join";
    case EventKind::Viewers:
      return "viewers";
  }
  return "unknown";
}

json::OrderedValue LiveEvent::to_json() const {
  json::OrderedValue out = json::OrderedValue::object();
  out["v"] = v;
  out["id"] = id;
  out["type"] = std::string(as_str(type));
  out["ts"] = ts;
  out["live_id"] = live_id.to_string();
  // Both arms are spelled as OrderedValue because the conditional needs one common type.
  out["game_id"] = game_id ? json::OrderedValue(game_id->to_string()) : json::OrderedValue(nullptr);
  out["room_id"] = room_id;
  out["test"] = test;
  out["user"] = json::write(user);
  out["gift"] = json::write(gift);
  // The text is wrapped in an object: "hola" becomes {"text": "hola"}, and an event without a
  // comment gets null.
  out["comment"] = comment ? json::OrderedValue{{"text", *comment}} : json::OrderedValue(nullptr);
  out["like"] = json::write(like);
  out["viewers"] = json::write(viewers);
  out["subscribe"] = subscribe ? json::OrderedValue{{"months", *subscribe}} : json::OrderedValue(nullptr);
  return out;
}

void to_json(json::OrderedValue& out, const LiveEvent& event) { out = event.to_json(); }

void to_json(json::Value& out, const LiveEvent& event) { out = json::to_sorted(event.to_json()); }

}  // namespace qv::tiktok_decoder
