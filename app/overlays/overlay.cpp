// overlays/overlay.cpp - the stored overlay list.
#include "overlays/overlay.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::overlays {

std::expected<std::vector<Overlay>, json::ReadError> read_overlay_list(const json::Value& stored) {
  return json::read_value<std::vector<Overlay>>(stored);
}

json::Value stored_overlay_list(const std::vector<Overlay>& overlays) {
  // A Value orders every object's keys, which is the stored form's key order.
  json::Value out = json::Value::array();
  for (const Overlay& overlay : overlays) out.push_back(json::to_sorted(json::write(overlay)));
  return out;
}

}  // namespace qv::app::overlays
