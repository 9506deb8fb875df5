// live_profiles/models/profile_summary.cpp - summaries and details of stored profiles.
#include "live_profiles/models/profile_summary.hpp"

#include "qv/json/writer.hpp"

namespace qv::app::live_profiles {

std::vector<std::string> games_of(const json::Value& document) {
  std::vector<std::string> games;
  if (!document.is_object()) return games;
  const auto list = document.find("games");
  if (list == document.end() || !list->is_array()) return games;
  for (const json::Value& game : *list) {
    if (game.is_string()) games.push_back(game.get<std::string>());
  }
  return games;
}

std::string name_of(const json::Value& document) {
  if (!document.is_object()) return {};
  const auto name = document.find("name");
  return name != document.end() && name->is_string() ? name->get<std::string>() : std::string();
}

ProfileSummary summary_of(const ProfileRow& row) {
  ProfileSummary summary;
  summary.profile_id = row.profile_id;
  summary.name = name_of(row.doc);
  summary.games = games_of(row.doc);
  summary.profile_version = row.profile_version;
  summary.server_version = row.server_version;
  summary.dirty = row.dirty;
  summary.updated_at_ms = row.updated_at_ms;
  if (!row.doc.is_object()) return summary;
  const auto rules = row.doc.find("rules");
  if (rules != row.doc.end() && rules->is_array()) summary.rules = static_cast<std::int64_t>(rules->size());
  const auto input = row.doc.find("input");
  if (input != row.doc.end() && input->is_object()) {
    const auto enabled = input->find("enabled");
    summary.input_enabled = enabled != input->end() && enabled->is_boolean() && enabled->get<bool>();
  }
  return summary;
}

ProfileDetail detail_of(const ProfileRow& row) { return ProfileDetail{row.doc, summary_of(row)}; }

json::OrderedValue detail_json(const ProfileDetail& detail) {
  json::OrderedValue out = json::OrderedValue::object();
  out["profile"] = json::to_ordered(detail.profile);
  const json::OrderedValue summary = json::write(detail.summary);
  for (const auto& [key, value] : summary.items()) out[key] = value;
  return out;
}

}  // namespace qv::app::live_profiles
