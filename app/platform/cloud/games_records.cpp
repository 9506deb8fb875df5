// platform/cloud/games_records.cpp - the reader of an action's names by language.
#include "platform/cloud/games_records.hpp"

#include "qv/json/error_text.hpp"

namespace qv::app::platform::cloud {

std::expected<std::optional<json::Value>, json::ReadError> read_action_names(json::NodeView view) {
  if (view.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(view, "a map"));
  return view.to_value();
}

}  // namespace qv::app::platform::cloud
