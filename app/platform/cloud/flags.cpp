// platform/cloud/flags.cpp - flag lookup and the flags fetch.
#include "platform/cloud/flags.hpp"

#include <utility>

namespace qv::app::platform::cloud {

std::optional<bool> FlagsResponse::find(std::string_view name) const {
  const auto found = flags.find(name);
  if (found == flags.end()) return std::nullopt;
  return found->second;
}

Call<FlagsResponse> fetch_flags(http::ApiClient client, std::string access_token) {
  return http::get_json<FlagsResponse>(std::move(client), http::Method::Get, std::string(kFlagsPath),
                                       std::move(access_token));
}

}  // namespace qv::app::platform::cloud
