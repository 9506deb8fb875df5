// qv/voice_chat/links.cpp - link recognition for text cleaning.
#include "links.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace qv::voice_chat {
namespace {

// Decides whether one chat word is a link, using text alone and no network lookup. is_link strips
// surrounding quotes and brackets, tests for the obvious address markers and leaves the rest to
// is_bare_domain, which checks the last label against this list. Entries must be lower case
// because that label is lower-cased before the comparison.
constexpr std::array<std::string_view, 40> kTopLevelDomains = {
    "app", "ar",   "at",   "be",   "br",   "ca",     "ch", "cl", "club", "co",   "com",  "de",    "es",   "eu",
    "fr",  "gg",   "info", "io",   "it",   "link",   "live", "ly", "me", "mx",  "net",  "nl",    "online", "org",
    "pe",  "pt",   "ru",   "shop", "site", "store",  "to", "tv", "uk",   "us",   "uy",   "xyz"};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_bare_domain(std::string_view word) {
  // Path, query and fragment are cut off first, so dots inside them cannot be taken for the one
  // before the top-level domain.
  std::string_view host = word.substr(0, std::min(word.find_first_of("/?#"), word.size()));
  while (!host.empty() && std::string_view(".,!?;:").find(host.back()) != std::string_view::npos) host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  // Without a dot, or with nothing before it, there is no host name to test.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view name = host.substr(0, dot);
  const std::string_view tld = host.substr(dot + 1);
  bool letter = false;
  for (const char c : name) {
    if (!is_letter(c) && !is_digit(c) && c != '_' && c != '-' && c != '.') return false;
    letter = letter || is_letter(c);
  }
  // A name without letters is refused, so a number like 3.50 is no link. The length range matches
  // the list, whose shortest entries have two letters and the longest, "online", has six.
  if (!letter || tld.size() < 2 || tld.size() > 6) return false;
  std::string lowered;
  for (const char c : tld) {
    // A port also ends up here: the tail "com:80" fails on its colon, so such a word counts as a
    // link only through the tests in is_link.
    if (!is_letter(c)) return false;
    lowered += lower(c);
  }
  return std::find(kTopLevelDomains.begin(), kTopLevelDomains.end(), lowered) != kTopLevelDomains.end();
}

}  // namespace

bool is_link(std::string_view word) {
  constexpr std::string_view kWrap = "\"'()<>";
  while (!word.empty() && kWrap.find(word.front()) != std::string_view::npos) word.remove_prefix(1);
  while (!word.empty() && kWrap.find(word.back()) != std::string_view::npos) word.remove_suffix(1);
  std::string lowered;
  for (const char c : word) lowered += lower(c);
  if (lowered.starts_with("http://") || lowered.starts_with("https://") || lowered.starts_with("www.")) return true;
  if (lowered.find("://") != std::string::npos) return true;
  return is_bare_domain(word);
}

}  // namespace qv::voice_chat
