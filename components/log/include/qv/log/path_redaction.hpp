// qv/log/path_redaction.hpp - the user's own folders replaced by placeholders in texts.
//
// Log lines and exported documents never show where the user's folders are: the local-data folder
// ("LOCALAPPDATA") becomes "%LOCALAPPDATA%", and the home folder becomes "~" when its value begins
// with "/" and "%USERPROFILE%" otherwise. A folder is replaced only where it is not the start of a
// longer name: with the home folder "/home/ana", "/home/ana/x" and "/home/ana" are replaced,
// "/home/anabel" and "/home/ana_b" are not. Folders of 3 bytes or less (after dropping trailing
// "/" and "\") are never replaced, so an unset folder or a bare root changes nothing. A folder
// holding "\" is also replaced in its JSON-escaped form (every "\" doubled). The longer folder is
// replaced first (the local-data folder on a tie), so a local-data folder inside the home folder
// keeps its own placeholder.
//
// Lives on: any thread (`PathRedactor` is immutable).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::log {

// The two folder values, as read from the environment.
struct UserFolders {
  std::string local_app_data;
  std::string home;

  // "LOCALAPPDATA" (empty when unset or not valid UTF-8); home: "USERPROFILE" when set and not
  // empty, else "HOME", else empty. Read anew on every call.
  [[nodiscard]] static UserFolders from_environment();
};

// The replacement prepared once for two folder values.
class PathRedactor {
 public:
  explicit PathRedactor(const UserFolders& folders);

  [[nodiscard]] std::string apply(std::string_view text) const;

 private:
  struct Needle {
    std::string escaped;  // the folder with every "\" doubled
    std::string plain;    // the folder without trailing separators
    std::string placeholder;
  };
  Needle needles_[2];
  int count_ = 0;
};

// `text` with the two given folders replaced.
[[nodiscard]] std::string redact_paths(std::string_view text, std::string_view local_app_data, std::string_view home);

// The text or path with the folders of the current environment replaced.
[[nodiscard]] std::string to_redacted_string(std::string_view text);
[[nodiscard]] std::string to_redacted_string(const std::string& text);
[[nodiscard]] std::string to_redacted_string(const char* text);
[[nodiscard]] std::string to_redacted_string(const std::filesystem::path& path);

}  // namespace qv::log
