// connectivity/status.cpp - the JSON form of the connectivity status.
#include "connectivity/status.hpp"

namespace qv::app::connectivity {

// Turns a status into a flat JSON object, writing the state name first and then the fields that
// belong to that state, in the order they are assigned.
json::OrderedValue status_json(const ConnectivityStatus& status) {
  json::OrderedValue out = json::OrderedValue::object();
  if (const auto* online = std::get_if<Online>(&status)) {
    out["state"] = "online";
    out["since_ms"] = online->since_ms;
  } else if (const auto* connecting = std::get_if<Connecting>(&status)) {
    out["state"] = "connecting";
    out["attempt"] = connecting->attempt;
    out["next_retry_ms"] = connecting->next_retry_ms;
  } else {
    // The two branches above have ruled out the other alternatives, so `std::get` finds an
    // `Offline` here. A fourth state added to the variant would need its own branch, or this line
    // would throw.
    const auto& offline = std::get<Offline>(status);
    out["state"] = "offline";
    out["since_ms"] = offline.since_ms;
    out["next_retry_ms"] = offline.next_retry_ms;
  }
  return out;
}

}  // namespace qv::app::connectivity
