// qv/shell/deep_links.cpp - scheme matching over the argument list.
#include "deep_links.hpp"

#include <nlohmann/json.hpp>

namespace qv::shell {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_scheme(const std::string& arg, const std::string& scheme) {
  if (scheme.empty() || arg.size() <= scheme.size() || arg[scheme.size()] != ':') {
    return false;
  }
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (lower(arg[i]) != lower(scheme[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> deep_links_in(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < args.size(); ++i) {
    for (const std::string& scheme : schemes) {
      if (has_scheme(args[i], scheme)) {
        links.push_back(args[i]);
        break;
      }
    }
  }
  return links;
}

std::string json_string_list(const std::vector<std::string>& items) {
  return nlohmann::json(items).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::shell
