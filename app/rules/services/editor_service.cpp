// rules/services/editor_service.cpp - the editor's operations.
#include "rules/services/editor_service.hpp"

#include <exception>
#include <optional>
#include <tuple>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>

#include "qv/async/oneshot.hpp"
#include "qv/log/log.hpp"
#include "rules/services/editor_views.hpp"
#include "rules/services/payload_checks.hpp"

namespace qv::app::rules {
namespace {

// Carries out the editor's operations: check the arguments, build a request body, await the cloud,
// then shape the answer or convert the failure. Opening, gifts, saving, resetting and test events
// await the cloud directly on the caller's task. Validation and preview build their work unstarted
// and pass it to through_slot, which spawns it in a slot and waits on a oneshot channel for the
// reply. The two slots are the state that changes between calls.
constexpr log::Target kLog{"agent_lib::rules::services::editor_service"};

using Reply = async::OneshotSender<EditorResult>;

// Runs `work` and hands its outcome to the waiting command. An abort unwinds without sending, so
// the waiting command learns that the task was superseded.
boost::asio::awaitable<void> run_to_reply(boost::asio::awaitable<EditorResult> work, Reply reply) {
  try {
    EditorResult outcome = co_await std::move(work);
    reply.send(std::move(outcome));
    co_return;
  } catch (const boost::system::system_error& error) {
    // Rethrown without a reply: unwinding destroys the sender, and through_slot reads the empty
    // channel as superseded.
    if (error.code() == boost::asio::error::operation_aborted) throw;
  } catch (const std::exception&) {
  }
  // Reached when a handler above swallowed its exception; a success has already returned. Sending
  // here keeps a failure of the work from looking like a superseded one.
  reply.send(std::unexpected(EditorError::from_code("COMMON_INTERNAL")));
}

// The parameters are taken by value because the coroutine runs inside a spawned task, after
// validate has moved its own arguments away.
boost::asio::awaitable<EditorResult> validate_request(GamesHttp cloud, std::string game_id, json::Value rules,
                                                      std::uint64_t seq) {
  json::Value body = json::Value::object();
  body["rules"] = std::move(rules);
  CloudAnswer answer = co_await cloud.game(GameRequest::Validate, std::move(game_id), std::move(body));
  if (!answer) co_return std::unexpected(editor_error_from_auth(std::move(answer.error())));
  co_return validation_view(seq, *answer);
}

boost::asio::awaitable<EditorResult> preview_request(GamesHttp cloud, std::string game_id, json::Value rules,
                                                     std::uint64_t seq, json::Value event) {
  json::Value body = json::Value::object();
  body["rules"] = std::move(rules);
  body["event"] = std::move(event);
  CloudAnswer answer = co_await cloud.game(GameRequest::Preview, std::move(game_id), std::move(body));
  if (!answer) co_return std::unexpected(editor_error_from_auth(std::move(answer.error())));
  json::OrderedValue out = json::OrderedValue::object();
  out["seq"] = seq;
  out["response"] = json::to_ordered(*answer);
  co_return out;
}

}  // namespace

boost::asio::awaitable<EditorResult> EditorService::open(std::string game_id) {
  if (auto checked = validate_game_id(game_id); !checked) co_return std::unexpected(std::move(checked.error()));
  using namespace boost::asio::experimental::awaitable_operators;
  // Each call is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto game = cloud_.game(GameRequest::Game, game_id);
  // Calling a coroutine sends nothing yet; each takes its own copy of game_id and starts when
  // awaited below.
  auto actions = cloud_.game(GameRequest::Actions, game_id);
  auto config = cloud_.game(GameRequest::Config, game_id);
  auto templates = cloud_.game(GameRequest::Templates, game_id);
  auto flags = cloud_.flags();
  // A failed CloudAnswer is a value and not an exception, so one refusal does not cancel the other
  // requests and all five results are present afterwards.
  auto [g, a, c, t, f] =
      co_await (std::move(game) && std::move(actions) && std::move(config) && std::move(templates) && std::move(flags));
  // Checked in a fixed order, not by time of arrival: with a quick 409 for the config and a slow
  // 404 for the game, the 404 is returned.
  for (CloudAnswer* answer : {&g, &a, &c, &t, &f}) {
    if (!*answer) co_return std::unexpected(editor_error_from_auth(std::move(answer->error())));
  }
  co_return editor_view(*g, *a, *c, *t, *f);
}

boost::asio::awaitable<EditorResult> EditorService::gifts() {
  CloudAnswer answer = co_await cloud_.gifts();
  if (!answer) co_return std::unexpected(editor_error_from_auth(std::move(answer.error())));
  co_return gifts_view(*answer);
}

boost::asio::awaitable<EditorResult> EditorService::through_slot(InFlight& slot, std::string_view name,
                                                                 boost::asio::awaitable<EditorResult> work) {
  // The sender moves into the task and the receiver stays here, so the end of the task, with or
  // without a reply, wakes the wait below.
  auto [reply, outcome] = async::oneshot<EditorResult>();
  slot.start(runtime_, run_to_reply(std::move(work), std::move(reply)), name);
  std::optional<EditorResult> result = co_await outcome.recv();
  // Empty means the sender was destroyed unsent, which is what an abort leaves behind.
  if (!result) co_return std::unexpected(EditorError::superseded());
  co_return std::move(*result);
}

boost::asio::awaitable<EditorResult> EditorService::validate(std::string game_id, json::Value rules, std::uint64_t seq) {
  if (auto checked = validate_game_id(game_id); !checked) co_return std::unexpected(std::move(checked.error()));
  if (auto checked = check_rules_payload(rules); !checked) co_return std::unexpected(std::move(checked.error()));
  // No co_await here: the work must not begin until through_slot spawns it, or aborting the slot's
  // task would not reach it.
  auto work = validate_request(cloud_, std::move(game_id), std::move(rules), seq);
  auto outcome = co_await through_slot(validate_slot_, "rules.validate", std::move(work));
  co_return outcome;
}

boost::asio::awaitable<EditorResult> EditorService::preview(std::string game_id, json::Value rules, std::uint64_t seq,
                                                            json::Value event) {
  if (auto checked = validate_game_id(game_id); !checked) co_return std::unexpected(std::move(checked.error()));
  if (auto checked = check_rules_payload(rules); !checked) co_return std::unexpected(std::move(checked.error()));
  // An empty object passes; arrays, scalars and null are refused before the running preview can be
  // aborted.
  if (!event.is_object()) co_return std::unexpected(EditorError::from_code("COMMON_VALIDATION_FAILED"));
  auto work = preview_request(cloud_, std::move(game_id), std::move(rules), seq, std::move(event));
  auto outcome = co_await through_slot(preview_slot_, "rules.preview", std::move(work));
  co_return outcome;
}

// Sends the version the caller edited from, so the cloud can refuse a stale save: 11 sent against
// 12 comes back as a conflict with current_config_version 12.
boost::asio::awaitable<EditorResult> EditorService::save(std::string game_id, std::uint64_t expected_config_version,
                                                         json::Value rules) {
  if (auto checked = validate_game_id(game_id); !checked) co_return std::unexpected(std::move(checked.error()));
  if (auto checked = check_rules_payload(rules); !checked) co_return std::unexpected(std::move(checked.error()));
  // Counted before rules is moved into the body, where the size would be lost.
  const std::size_t rules_count = rules.size();
  json::Value body = json::Value::object();
  body["expected_config_version"] = expected_config_version;
  body["rules"] = std::move(rules);
  // game_id is copied, not moved, since the log line below still needs it.
  CloudAnswer answer = co_await cloud_.game(GameRequest::Save, game_id, std::move(body));
  if (!answer) co_return std::unexpected(editor_error_from_auth(std::move(answer.error())));
  // Logged after the failure test, so a refused save leaves no such line. The version is the one
  // in the answer, or 0 if it has none usable.
  kLog.info("rules.save", {{"game_id", game_id},
                           {"config_version", config_version_of(*answer)},
                           {"rules_count", rules_count}});
  co_return config_view(*answer);
}

boost::asio::awaitable<EditorResult> EditorService::reset(std::string game_id, std::uint64_t expected_config_version) {
  if (auto checked = validate_game_id(game_id); !checked) co_return std::unexpected(std::move(checked.error()));
  json::Value body = json::Value::object();
  body["expected_config_version"] = expected_config_version;
  CloudAnswer answer = co_await cloud_.game(GameRequest::Reset, std::move(game_id), std::move(body));
  if (!answer) co_return std::unexpected(editor_error_from_auth(std::move(answer.error())));
  co_return config_view(*answer);
}

boost::asio::awaitable<EditorResult> EditorService::test_event(std::string game_id, json::Value event) {
  if (auto checked = validate_game_id(game_id); !checked) co_return std::unexpected(std::move(checked.error()));
  if (auto checked = check_test_event(event); !checked) co_return std::unexpected(std::move(checked.error()));
  json::Value body = json::Value::object();
  body["event"] = std::move(event);
  CloudAnswer answer = co_await cloud_.game(GameRequest::TestEvent, std::move(game_id), std::move(body));
  if (!answer) co_return std::unexpected(editor_error_from_auth(std::move(answer.error())));
  json::OrderedValue out = json::OrderedValue::object();
  out["response"] = json::to_ordered(*answer);
  co_return out;
}

}  // namespace qv::app::rules
