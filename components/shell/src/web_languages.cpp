// qv/shell/web_languages.cpp - locale names as the web view's language tags.
#include "web_languages.hpp"

#include <algorithm>

namespace qv::shell {

// Cuts each locale name down to a language tag and keeps the first of equal ones, so the order of
// preference survives.
std::vector<std::string> web_languages(const std::vector<std::string_view>& locale_names) {
  std::vector<std::string> tags;
  for (std::string_view name : locale_names) {
    // With neither mark present, find_first_of gives npos and substr keeps the whole name.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
      continue;
    }
    std::string tag(name);
    std::ranges::replace(tag, '_', '-');
    if (std::ranges::find(tags, tag) == tags.end()) {
      tags.push_back(std::move(tag));
    }
  }
  if (tags.empty()) {
    tags.emplace_back("en-US");
  }
  return tags;
}

}  // namespace qv::shell
