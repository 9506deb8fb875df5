// qv/log/path_redaction.cpp - folder replacement in texts, and reading the folders from the environment.
#include "qv/log/path_redaction.hpp"

#include <cstdlib>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::log {
namespace {

// Replaces the user's home and local-data folders in a text with short placeholders. The
// PathRedactor constructor turns the folders into needles once, the longer folder first, and apply
// runs them over the text in that stored order. The free functions build a redactor for a single
// call, from given folders or from the environment.
constexpr std::size_t kShortestReplacedFolder = 4;

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string_view without_trailing_separators(std::string_view folder) {
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.remove_suffix(1);
  return folder;
}

std::string doubled_backslashes(std::string_view folder) {
  std::string out;
  out.reserve(folder.size());
  for (const char c : folder) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

// An occurrence followed by a letter, a digit or "_" is the start of a longer name and stays.
bool continues_a_name(std::string_view text, std::size_t offset) {
  // At the end of the text nothing follows, so the occurrence is replaced. With the folder
  // "/home/u1", "/home/u12" stays as it is while "/home/u1/x" becomes "~/x".
  if (offset >= text.size()) return false;
  if (text[offset] == '_') return true;
  return text::is_alphanumeric(text::decode_utf8(text, offset).scalar);
}

std::string replace_needle(std::string_view text, std::string_view needle, std::string_view placeholder) {
  std::string out;
  std::size_t from = 0;
  // The needle must not be empty: find would then return the same position again and again, and
  // the loop would not end.
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, from)) {
    const std::size_t end = at + needle.size();
    out.append(text.substr(from, at - from));
    if (continues_a_name(text, end)) {
      out.append(needle);
    } else {
      out.append(placeholder);
    }
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

UserFolders UserFolders::from_environment() {
  UserFolders folders;
  folders.local_app_data = environment_value("LOCALAPPDATA");
  if (!text::is_valid_utf8(folders.local_app_data)) folders.local_app_data.clear();
  folders.home = environment_value("USERPROFILE");
  // An unset and an empty USERPROFILE count the same, so HOME is read in both cases.
  if (folders.home.empty()) folders.home = environment_value("HOME");
  return folders;
}

PathRedactor::PathRedactor(const UserFolders& folders) {
  const std::string home_placeholder = folders.home.starts_with('/') ? "~" : "%USERPROFILE%";
  struct Pair {
    std::string_view folder;
    std::string_view placeholder;
  };
  Pair pairs[2] = {{folders.local_app_data, "%LOCALAPPDATA%"}, {folders.home, home_placeholder}};
  // Longer folder first, measured as read; the local-data folder wins a tie.
  if (pairs[1].folder.size() > pairs[0].folder.size()) std::swap(pairs[0], pairs[1]);
  for (const Pair& pair : pairs) {
    const std::string_view plain = without_trailing_separators(pair.folder);
    // Drops unset folders and roots: "/" trims to nothing and "C:\" to the 2 bytes "C:". This also
    // keeps empty needles away from replace_needle.
    if (plain.size() < kShortestReplacedFolder) continue;
    needles_[count_++] = Needle{doubled_backslashes(plain), std::string(plain), std::string(pair.placeholder)};
  }
}

std::string PathRedactor::apply(std::string_view text) const {
  std::string out(text);
  for (int i = 0; i < count_; ++i) {
    const Needle& needle = needles_[i];
    if (out.find(needle.plain) == std::string::npos && out.find(needle.escaped) == std::string::npos) continue;
    // The escaped spelling is how a path looks inside JSON text, with each backslash doubled. A
    // folder without backslashes has one spelling, so the second pass is skipped.
    out = replace_needle(out, needle.escaped, needle.placeholder);
    if (needle.escaped != needle.plain) out = replace_needle(out, needle.plain, needle.placeholder);
  }
  return out;
}

std::string redact_paths(std::string_view text, std::string_view local_app_data, std::string_view home) {
  return PathRedactor(UserFolders{std::string(local_app_data), std::string(home)}).apply(text);
}

std::string to_redacted_string(std::string_view text) {
  return PathRedactor(UserFolders::from_environment()).apply(text);
}

std::string to_redacted_string(const std::string& text) { return to_redacted_string(std::string_view(text)); }

std::string to_redacted_string(const char* text) { return to_redacted_string(std::string_view(text)); }

std::string to_redacted_string(const std::filesystem::path& path) {
  return to_redacted_string(std::string_view(path.native()));
}

}  // namespace qv::log
