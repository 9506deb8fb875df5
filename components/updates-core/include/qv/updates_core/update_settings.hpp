// qv/updates_core/update_settings.hpp - the remembered update settings: one row in memory.
//
// Fields follow the columns of the stored row; an absent text is NULL there.
//
// Lives on: any thread (plain value, copied freely).
#pragma once

#include <optional>
#include <string>

namespace qv::updates_core {

struct UpdateSettings {
  bool auto_check = true;
  std::optional<std::string> last_check_at;
  std::optional<std::string> last_run_version;
  std::optional<std::string> postponed_version;
  std::optional<std::string> confirmed_version;
  std::optional<std::string> rejected_version;
  std::optional<std::string> notice_shown_version;
  std::optional<std::string> latest_etag;
  std::optional<std::string> downloaded_version;
  std::optional<std::string> download_etag;
  bool relaunch_minimized = false;

  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

}  // namespace qv::updates_core
