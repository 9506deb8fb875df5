// metrics/services/detail_service.hpp - paths of one live's views and the gifters' avatars.
//
// A gifter's avatar is kept only when it is an avatar image of the cloud API ("default.png" or
// 32 lower-case hexadecimal digits and ".png" after "<api base>/v1/media/avatars/") or of the CDN
// (32 such digits and ".png" after "<cdn base>/avatars/"); any other URL, the empty text included,
// becomes the default avatar "<api base>/v1/media/avatars/default.png". Both cloud API texts are
// built from the base URL with its trailing "/" removed, so they always have one "/" before "v1".
//
// Lives on: any thread (pure functions, immutable values).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud/metrics_lives_records.hpp"

namespace qv::app::metrics {

class AvatarUrls {
 public:
  AvatarUrls(std::string_view api_base_url, std::string_view cdn_base_url);

  [[nodiscard]] const std::string& api_prefix() const noexcept { return api_prefix_; }
  [[nodiscard]] const std::string& cdn_prefix() const noexcept { return cdn_prefix_; }
  [[nodiscard]] const std::string& default_url() const noexcept { return default_url_; }

  // `url` when it is a kept form, else the default avatar.
  [[nodiscard]] std::string rewrite(std::string url) const;

 private:
  std::string api_prefix_;
  std::string cdn_prefix_;
  std::string default_url_;
};

// The text between `prefix` and a final ".png"; nothing when `url` does not start with `prefix`
// or does not end in ".png" after it.
[[nodiscard]] std::optional<std::string_view> avatar_stem(std::string_view url, std::string_view prefix) noexcept;

// A cursor the agent sends: not empty, only ASCII letters, digits, "-" and "_".
[[nodiscard]] bool cursor_allowed(std::string_view cursor) noexcept;

// "/v1/metrics/lives/<id>", "/v1/metrics/lives/<id>/minutes", "/v1/metrics/lives/<id>/games".
[[nodiscard]] std::string live_path(std::string_view live_id, std::string_view suffix = {});
// "/v1/metrics/lives/<id>/top-gifters", then "?cursor=" and the cursor when one is given.
[[nodiscard]] std::string top_gifters_path(std::string_view live_id, const std::optional<std::string>& cursor);

// Rewrites every row's avatar in place.
void rewrite_avatars(platform::cloud::TopGiftersPage& page, const AvatarUrls& avatars);

}  // namespace qv::app::metrics
