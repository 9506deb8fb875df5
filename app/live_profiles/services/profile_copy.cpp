// live_profiles/services/profile_copy.cpp - copy names and copied documents.
#include "live_profiles/services/profile_copy.hpp"

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::live_profiles {

std::string copy_name(std::string_view name, std::string_view suffix) {
  const std::size_t suffix_chars = text::scalar_count(suffix);
  const std::size_t room = suffix_chars > kMaxProfileNameChars ? 0 : kMaxProfileNameChars - suffix_chars;
  std::string out(text::truncate_scalars(text::trim(name), room));
  out += suffix;
  return out;
}

json::Value copy_document(const json::Value& document, const std::string& profile_id, const std::string& name) {
  json::Value copy = document.is_object() ? document : json::Value::object();
  copy["profile_id"] = profile_id;
  copy["name"] = name;
  copy["profile_version"] = 0;
  copy["games"] = json::Value::array();
  return copy;
}

}  // namespace qv::app::live_profiles
