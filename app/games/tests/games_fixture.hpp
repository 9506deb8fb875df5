// tests/games_fixture.hpp - a signed-in user against the fake cloud, and a short catalogue game.
#pragma once

#include <string>
#include <vector>

#include "qv/json/writer.hpp"
#include "tests/fixture.hpp"

namespace qv::app::games::testing {

// A catalogue game of `platform` with only its required keys.
inline std::string game_json(const std::string& id, const std::string& platform) {
  return R"({"game_id":")" + id + R"(","slug":")" + id + R"(","name":"N","platform":")" + platform +
         R"(","visibility":"public","config_version":1,"has_custom_config":false,)"
         R"("created_at":"c","updated_at":"u"})";
}

inline std::string flags_json(const std::string& members) { return R"({"flags":{)" + members + "}}"; }

class GamesFixture : public auth::testing::AuthFixture {
 protected:
  void SetUp() override { install(); }

  [[nodiscard]] std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : cloud.requests()) out.push_back(request.target);
    return out;
  }

  template <class T>
  static std::string text_of(const T& value) {
    return json::to_text(json::write(value));
  }
};

}  // namespace qv::app::games::testing
