// platform/cloud/games_records.hpp - answer records of the game catalogue, play-detail and game
// detail bindings.
//
// Texts are kept as received, time stamps included. Inside a game a missing "images" gives an
// images record with nothing in it, a missing "actions" an empty list, a missing image size 0 and
// a missing "name_i18n" an empty map; a null size or null names are a type mismatch. One bad item
// fails the page. The shapes list their keys in the order the UI receives them.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

// The published release of a game's kit.
struct KitRelease {
  std::string release_id;
  std::string version;
  std::string target;  // "gtav", "fivem" or "web"; checked by the kit installer
  std::string url;
  std::uint64_t size_bytes = 0;
  std::string sha256;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> published_at;

  friend bool operator==(const KitRelease&, const KitRelease&) = default;
};

constexpr auto json_shape(std::type_identity<KitRelease>) {
  return json::record<KitRelease>(
      "KitRelease", json::field("release_id", &KitRelease::release_id), json::field("version", &KitRelease::version),
      json::field("target", &KitRelease::target), json::field("url", &KitRelease::url),
      json::field("size_bytes", &KitRelease::size_bytes), json::field("sha256", &KitRelease::sha256),
      json::field("signature", &KitRelease::signature), json::field("notes", &KitRelease::notes),
      json::field("published_at", &KitRelease::published_at));
}

struct GameImageDto {
  std::string image_id;
  std::string url;
  std::uint32_t width = 0;   // pixels
  std::uint32_t height = 0;  // pixels

  friend bool operator==(const GameImageDto&, const GameImageDto&) = default;
};

constexpr auto json_shape(std::type_identity<GameImageDto>) {
  return json::record<GameImageDto>("GameImageDto", json::field("image_id", &GameImageDto::image_id),
                                    json::field("url", &GameImageDto::url), json::field("width", &GameImageDto::width, json::kDefault),
                                    json::field("height", &GameImageDto::height, json::kDefault));
}

struct GameImagesDto {
  std::optional<GameImageDto> cover;
  std::optional<GameImageDto> icon;
  std::vector<GameImageDto> screenshots;

  friend bool operator==(const GameImagesDto&, const GameImagesDto&) = default;
};

constexpr auto json_shape(std::type_identity<GameImagesDto>) {
  return json::record<GameImagesDto>("GameImagesDto", json::field("cover", &GameImagesDto::cover),
                                     json::field("icon", &GameImagesDto::icon),
                                     json::field("screenshots", &GameImagesDto::screenshots, json::kDefault));
}

struct GameActionDto {
  std::string action_key;
  std::map<std::string, std::string, std::less<>> name_i18n;  // by language code
  std::optional<std::string> icon;

  friend bool operator==(const GameActionDto&, const GameActionDto&) = default;
};

constexpr auto json_shape(std::type_identity<GameActionDto>) {
  return json::record<GameActionDto>(
      "GameActionDto", json::field("action_key", &GameActionDto::action_key),
      json::field("name_i18n", &GameActionDto::name_i18n, json::kDefault),
      json::field("icon", &GameActionDto::icon));
}

struct GameSummaryDto {
  std::string game_id;
  std::string slug;
  std::string name;
  std::string platform;
  std::string visibility;
  std::string created_at;
  std::string updated_at;
  std::int64_t config_version = 0;
  bool has_custom_config = false;
  GameImagesDto images;
  std::vector<GameActionDto> actions;
  std::optional<KitRelease> release;
  std::optional<std::string> play_url;

  friend bool operator==(const GameSummaryDto&, const GameSummaryDto&) = default;
};

constexpr auto json_shape(std::type_identity<GameSummaryDto>) {
  return json::record<GameSummaryDto>(
      "GameSummaryDto", json::field("game_id", &GameSummaryDto::game_id), json::field("slug", &GameSummaryDto::slug),
      json::field("name", &GameSummaryDto::name), json::field("platform", &GameSummaryDto::platform),
      json::field("visibility", &GameSummaryDto::visibility),
      json::field("actions", &GameSummaryDto::actions, json::kDefault),
      json::field("config_version", &GameSummaryDto::config_version),
      json::field("has_custom_config", &GameSummaryDto::has_custom_config),
      json::field("created_at", &GameSummaryDto::created_at), json::field("updated_at", &GameSummaryDto::updated_at),
      json::field("images", &GameSummaryDto::images, json::kDefault),
      json::field("release", &GameSummaryDto::release), json::field("play_url", &GameSummaryDto::play_url));
}

// One page of the catalogue; no `next_cursor` on the last page.
struct GamesApiPage {
  std::vector<GameSummaryDto> items;
  std::optional<std::string> next_cursor;

  friend bool operator==(const GamesApiPage&, const GamesApiPage&) = default;
};

constexpr auto json_shape(std::type_identity<GamesApiPage>) {
  return json::record<GamesApiPage>("GamesApiPage", json::field("items", &GamesApiPage::items),
                                    json::field("next_cursor", &GamesApiPage::next_cursor));
}

// The play address of one game; every other key of the game document is skipped.
struct PlayDetail {
  std::optional<std::string> play_url;

  friend bool operator==(const PlayDetail&, const PlayDetail&) = default;
};

constexpr auto json_shape(std::type_identity<PlayDetail>) {
  return json::record<PlayDetail>("PlayDetail", json::field("play_url", &PlayDetail::play_url));
}

// What the kit installer reads of one game: its slug, platform and published release; every
// other key of the game document is skipped.
struct GameDetailDto {
  std::string slug;
  std::string platform;
  std::optional<KitRelease> release;

  friend bool operator==(const GameDetailDto&, const GameDetailDto&) = default;
};

constexpr auto json_shape(std::type_identity<GameDetailDto>) {
  return json::record<GameDetailDto>("GameDetailDto", json::field("slug", &GameDetailDto::slug),
                                     json::field("platform", &GameDetailDto::platform),
                                     json::field("release", &GameDetailDto::release));
}

}  // namespace qv::app::platform::cloud
