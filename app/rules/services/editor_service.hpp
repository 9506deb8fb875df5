// rules/services/editor_service.hpp - the rules editor: a thin client of a game's cloud rules.
//
// Each operation tests its arguments, then forwards its request (five for `open`, sent together)
// and hands the cloud's documents back (editor_views.hpp). A failed test stops the operation
// before any request and before any slot is touched. Validations and previews run as tasks of
// their own through two independent `InFlight` slots: the newest of each kind wins, an earlier one
// still running is aborted (its request abandoned, a late answer dropped) and its caller gets
// "SUPERSEDED"; a task that fails unexpectedly gives "COMMON_INTERNAL". `seq` is only returned,
// for the UI to match answers. Nothing is cached between operations.
//
// Lives on: any thread; operations run on the calling task, validations and previews on tasks of
// their own holding a copy of the cloud handle.
// Errors: EditorError.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/json/value.hpp"
#include "rules/models/editor_error.hpp"
#include "rules/repositories/games_http.hpp"
#include "rules/services/in_flight.hpp"

namespace qv::app::rules {

using EditorResult = std::expected<json::OrderedValue, EditorError>;

class EditorService {
 public:
  EditorService(async::Runtime& runtime, GamesHttp cloud) : runtime_(runtime), cloud_(std::move(cloud)) {}

  [[nodiscard]] boost::asio::awaitable<EditorResult> open(std::string game_id);
  [[nodiscard]] boost::asio::awaitable<EditorResult> gifts();
  [[nodiscard]] boost::asio::awaitable<EditorResult> validate(std::string game_id, json::Value rules, std::uint64_t seq);
  [[nodiscard]] boost::asio::awaitable<EditorResult> preview(std::string game_id, json::Value rules, std::uint64_t seq,
                                                             json::Value event);
  [[nodiscard]] boost::asio::awaitable<EditorResult> save(std::string game_id, std::uint64_t expected_config_version,
                                                          json::Value rules);
  [[nodiscard]] boost::asio::awaitable<EditorResult> reset(std::string game_id, std::uint64_t expected_config_version);
  [[nodiscard]] boost::asio::awaitable<EditorResult> test_event(std::string game_id, json::Value event);

 private:
  [[nodiscard]] boost::asio::awaitable<EditorResult> through_slot(InFlight& slot, std::string_view name,
                                                                  boost::asio::awaitable<EditorResult> work);

  async::Runtime& runtime_;
  GamesHttp cloud_;
  InFlight validate_slot_;
  InFlight preview_slot_;
};

}  // namespace qv::app::rules
