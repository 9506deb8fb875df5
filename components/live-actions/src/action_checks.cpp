// qv/live_actions/action_checks.cpp - the parameters of each action key and the input component's verdicts.
#include "action_checks.hpp"

#include <array>
#include <string>

#include "qv/keys_inject/input_plan.hpp"
#include "qv/keys_inject/key_syntax.hpp"
#include "qv/live_actions/placeholders.hpp"
#include "qv/live_actions/validate.hpp"
#include "qv/text/unicode.hpp"

namespace qv::live_actions {
namespace {

namespace ki = keys_inject;

constexpr std::array<std::string_view, 7> kActionKeys = {"tts.say",    "sound.play", "keys.press", "mouse.click",
                                                         "mouse.move", "text.type",  "wait"};

json::Value keys_code(ki::Code code) { return json::Value{{"code", std::string(ki::code_name(code))}}; }

std::optional<ki::InputAction> checked(ki::InputAction action, ParamContext& context) {
  if (auto valid = ki::validate_input_action(action); !valid) {
    input_error_issue(valid.error(), context);
    return std::nullopt;
  }
  return action;
}

std::optional<ActionSpec::Kind> say(ParamContext& context) {
  auto text = context.get_text_param("text", true, 1, 200);
  auto preset = context.get_text_param("preset_id", false, 0, 100);
  auto policy = context.get_policy_param();
  if (!text || !preset || !policy) return std::nullopt;
  const std::string_view trimmed = text::trim(*preset);
  std::optional<std::string> preset_id;
  if (!trimmed.empty()) preset_id = std::string(trimmed);
  return SaySpec{std::move(*text), std::move(preset_id), *policy};
}

std::optional<ActionSpec::Kind> sound(ParamContext& context) {
  auto file = context.get_text_param("file", true, 1, 1024);
  auto volume = context.get_u32_param("volume", false, 80, 0, 100);
  auto policy = context.get_policy_param();
  if (!file) return std::nullopt;
  const std::string_view path = text::trim(*file);
  if (path.empty()) {
    context.add_param_issue("file", "text_length", json::Value{{"max", 1024}, {"min", 1}});
  } else if (is_network_path(path)) {
    context.add_param_issue("file", "network_path");
  } else if (!is_absolute_path(path)) {
    context.add_param_issue("file", "relative_path");
  }
  if (context.has_issues() || !volume || !policy) return std::nullopt;
  return SoundSpec{std::string(path), *volume, *policy};
}

std::optional<ActionSpec::Kind> key_press(ParamContext& context) {
  auto keys = context.get_text_param("keys", true, 1, 200);
  auto times = context.get_u32_param("times", false, 1, 1, 1000);
  auto interval = context.get_u32_param("interval_ms", false, 100, 0, 60000);
  auto hold = context.get_u32_param("hold_ms", false, 40, 10, 60000);
  std::optional<std::vector<ki::KeyChord>> chords;
  if (keys) {
    auto parsed = ki::parse_keys(*keys);
    if (parsed) {
      chords = std::move(*parsed);
    } else {
      input_error_issue(parsed.error(), context);
    }
  }
  if (!chords || !times || !interval || !hold) return std::nullopt;
  auto action = checked(ki::KeyPress{std::move(*chords), *times, *interval, *hold}, context);
  if (!action) return std::nullopt;
  return InputSpec{std::move(*action)};
}

std::optional<ActionSpec::Kind> mouse_click(ParamContext& context) {
  const auto button = context.get_select_param("button", kButtons);
  if (!button) return std::nullopt;
  auto x = context.get_coord_param("x", false);
  auto y = context.get_coord_param("y", false);
  auto clicks = context.get_u32_param("clicks", false, 1, 1, 100);
  auto interval = context.get_u32_param("interval_ms", false, 100, 0, 60000);
  auto hold = context.get_u32_param("hold_ms", false, 40, 10, 60000);
  if (!x || !y || !clicks || !interval || !hold) return std::nullopt;
  ki::MouseClick click{static_cast<ki::MouseButton>(*button), *clicks, *interval, *hold, std::nullopt};
  if (*x != -1 && *y != -1) click.position = ki::Point{*x, *y};
  auto action = checked(click, context);
  if (!action) return std::nullopt;
  return InputSpec{std::move(*action)};
}

std::optional<ActionSpec::Kind> mouse_move(ParamContext& context) {
  auto x = context.get_coord_param("x", true);
  auto y = context.get_coord_param("y", true);
  auto relative = context.get_bool_param("relative");
  if (!x || !y || !relative) return std::nullopt;
  return InputSpec{ki::MouseMove{*x, *y, *relative}};
}

std::optional<ActionSpec::Kind> type_text(const TargetSpec& target, ParamContext& context) {
  auto text = context.get_text_param("text", true, 1, 500);
  auto enter = context.get_bool_param("enter");
  auto interval = context.get_u32_param("char_interval_ms", false, 15, 0, 1000);
  if (!text || !enter || !interval) return std::nullopt;
  // A viewer's nickname or comment typed into whatever window is in front could reach a terminal
  // or a chat box; such texts only go to a named application.
  if (target.kind == TargetKind::Any && has_template_variable(normalize_placeholders(*text))) {
    context.add_param_issue("text", "variable_text_needs_target");
    return std::nullopt;
  }
  auto action = checked(ki::TypeText{std::move(*text), *interval, *enter}, context);
  if (!action) return std::nullopt;
  return InputSpec{std::move(*action)};
}

std::optional<ActionSpec::Kind> wait(ParamContext& context) {
  auto ms = context.get_u32_param("ms", true, 0, 0, 60000);
  if (!ms) return std::nullopt;
  return WaitSpec{*ms};
}

}  // namespace

void input_error_issue(const ki::InputActionError& error, ParamContext& context) {
  switch (error.code) {
    case ki::Code::Empty:
      context.add_param_issue("keys", "invalid_keys", keys_code(error.code));
      return;
    case ki::Code::EmptyPart: {
      json::Value params = keys_code(error.code);
      params["input"] = error.text;
      context.add_param_issue("keys", "invalid_keys", std::move(params));
      return;
    }
    case ki::Code::UnrecognisedKey:
    case ki::Code::DuplicateModifier:
    case ki::Code::NotModifier: {
      json::Value params = keys_code(error.code);
      params["name"] = error.text;
      context.add_param_issue("keys", "invalid_keys", std::move(params));
      return;
    }
    case ki::Code::TooMany: {
      json::Value params = keys_code(error.code);
      params["max"] = error.max;
      context.add_param_issue("keys", "invalid_keys", std::move(params));
      return;
    }
    case ki::Code::OutOfRange:
      context.add_param_issue(error.text, "out_of_range",
                              json::Value{{"max", std::int64_t{error.max}}, {"min", std::int64_t{error.min}}});
      return;
    case ki::Code::TextLength:
      context.add_param_issue("text", "text_length", json::Value{{"max", error.max}, {"min", error.min}});
      return;
    case ki::Code::ControlChar:
      context.add_param_issue("text", "invalid_text", keys_code(error.code));
      return;
    case ki::Code::PlanTooLong:
      context.add_issue("", "plan_too_long", json::Value{{"max_ms", error.max}});
      return;
    case ki::Code::PlanTooManySteps:
      context.add_issue("", "plan_too_many_steps", json::Value{{"max", error.max}});
      return;
  }
}

std::optional<ActionSpec> check_action(const Action& action, const TargetSpec& target, ParamContext& context) {
  const auto start = context.get_select_param("start", kStarts);
  std::optional<ActionSpec::Kind> kind;
  const std::string& key = action.action_key;
  if (key == "tts.say") {
    kind = say(context);
  } else if (key == "sound.play") {
    kind = sound(context);
  } else if (key == "keys.press") {
    kind = key_press(context);
  } else if (key == "mouse.click") {
    kind = mouse_click(context);
  } else if (key == "mouse.move") {
    kind = mouse_move(context);
  } else if (key == "text.type") {
    kind = type_text(target, context);
  } else if (key == "wait") {
    kind = wait(context);
  } else {
    json::Value allowed = json::Value::array();
    for (std::string_view known : kActionKeys) allowed.push_back(std::string(known));
    context.add_issue("/action_key", "unknown_action", json::Value{{"allowed", std::move(allowed)}});
  }
  if (!kind || !start) return std::nullopt;
  return ActionSpec{std::move(*kind), *start == 1};
}

}  // namespace qv::live_actions
