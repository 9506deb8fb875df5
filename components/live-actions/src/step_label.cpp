// qv/live_actions/step_label.cpp - display texts of compiled steps.
#include "qv/live_actions/step_label.hpp"

#include <fmt/format.h>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::live_actions {
namespace {

constexpr std::size_t kSnippetChars = 40;

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view button_word(keys_inject::MouseButton button) {
  switch (button) {
    case keys_inject::MouseButton::Left: return "izquierdo";
    case keys_inject::MouseButton::Right: return "derecho";
    case keys_inject::MouseButton::Middle: return "central";
  }
  return "izquierdo";
}

StepLabel input_label(const keys_inject::InputAction& input, const Action& action) {
  if (const auto* press = std::get_if<keys_inject::KeyPress>(&input)) {
    const auto keys = action.params.find("keys");
    const std::string* written = keys == action.params.end() ? nullptr : keys->second.text();
    std::string text = written == nullptr ? std::string() : text::to_upper(text::trim(*written));
    return {StepKind::Keys, text + times_suffix(press->times)};
  }
  if (const auto* click = std::get_if<keys_inject::MouseClick>(&input)) {
    std::string text = fmt::format("Clic {}{}", button_word(click->button), times_suffix(click->clicks));
    if (click->position) text += fmt::format(" en ({}, {})", click->position->x, click->position->y);
    return {StepKind::Mouse, std::move(text)};
  }
  if (const auto* move = std::get_if<keys_inject::MouseMove>(&input)) {
    if (move->relative) return {StepKind::Mouse, fmt::format("Mover el mouse ({:+}, {:+})", move->x, move->y)};
    return {StepKind::Mouse, fmt::format("Mover el mouse a ({}, {})", move->x, move->y)};
  }
  if (const auto* type = std::get_if<keys_inject::TypeText>(&input)) return {StepKind::Type, type_label(type->text)};
  const auto& wait = std::get<keys_inject::Wait>(input);
  return {StepKind::Wait, fmt::format("Esperar {} ms", wait.ms)};
}

}  // namespace

std::string_view as_str(StepKind kind) noexcept {
  switch (kind) {
    case StepKind::Say: return "say";
    case StepKind::Keys: return "keys";
    case StepKind::Mouse: return "mouse";
    case StepKind::Type: return "type";
    case StepKind::Wait: return "wait";
    case StepKind::Sound: return "sound";
  }
  return "wait";
}

std::string quote_snippet(std::string_view text) {
  const std::string_view head = text::truncate_scalars(text, kSnippetChars);
  std::string out = "«";
  out += head;
  if (head.size() < text.size()) out += "…";
  out += "»";
  return out;
}

std::string times_suffix(std::uint64_t count) { return count > 1 ? fmt::format(" ×{}", count) : std::string(); }

std::string say_label(std::string_view text) { return "Decir " + quote_snippet(text); }

std::string type_label(std::string_view text) { return "Escribir " + quote_snippet(text); }

StepLabel step_label(const ActionSpec& action_spec, const Action& action) {
  if (const auto* say = std::get_if<SaySpec>(&action_spec.kind)) return {StepKind::Say, say_label(say->text)};
  if (const auto* sound = std::get_if<SoundSpec>(&action_spec.kind)) {
    return {StepKind::Sound, "Sonido " + quote_snippet(file_name(sound->file))};
  }
  if (const auto* input = std::get_if<InputSpec>(&action_spec.kind)) return input_label(input->action, action);
  return {StepKind::Wait, fmt::format("Esperar {} ms", std::get<WaitSpec>(action_spec.kind).ms)};
}

}  // namespace qv::live_actions
