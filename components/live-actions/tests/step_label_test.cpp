// Tests of the display texts of compiled steps.
#include "qv/live_actions/step_label.hpp"

#include <gtest/gtest.h>

namespace qv::live_actions {
namespace step_label_test {
namespace {

namespace ki = keys_inject;

ActionSpec input(ki::InputAction action) { return ActionSpec{InputSpec{std::move(action)}, false}; }

TEST(StepLabel, Table) {
  const std::string forty(40, 'a');
  struct Case {
    const char* name;
    ActionSpec action_spec;
    Action action;
    StepLabel label;
  };
  const Case cases[] = {
      {"say", {SaySpec{"Hola {{nickname}}", std::nullopt, StepPolicy::Default}, false}, {},
       {StepKind::Say, "Decir «Hola {{nickname}}»"}},
      {"say of exactly 40", {SaySpec{forty, std::nullopt, StepPolicy::Default}, false}, {},
       {StepKind::Say, "Decir «" + forty + "»"}},
      {"say of 41", {SaySpec{forty + "b", std::nullopt, StepPolicy::Default}, false}, {},
       {StepKind::Say, "Decir «" + forty + "…»"}},
      {"sound, windows path", {SoundSpec{R"(C:\Sonidos\aplausos.wav)", 80, StepPolicy::Default}, false}, {},
       {StepKind::Sound, "Sonido «aplausos.wav»"}},
      {"sound, bare name", {SoundSpec{"x.ogg", 80, StepPolicy::Default}, false}, {},
       {StepKind::Sound, "Sonido «x.ogg»"}},
      {"keys twice", input(ki::KeyPress{{ki::KeyChord{{ki::Key::Ctrl}, ki::Key::F5}}, 2, 100, 40}),
       Action{"keys.press", {{"keys", {std::string(" ctrl+f5 ")}}}}, {StepKind::Keys, "CTRL+F5 ×2"}},
      {"keys once", input(ki::KeyPress{{ki::KeyChord{{}, ki::Key::A}}, 1, 100, 40}),
       Action{"keys.press", {{"keys", {std::string("a")}}}}, {StepKind::Keys, "A"}},
      {"left click twice", input(ki::MouseClick{ki::MouseButton::Left, 2, 100, 40, std::nullopt}), {},
       {StepKind::Mouse, "Clic izquierdo ×2"}},
      {"right click at", input(ki::MouseClick{ki::MouseButton::Right, 1, 100, 40, ki::Point{100, 200}}), {},
       {StepKind::Mouse, "Clic derecho en (100, 200)"}},
      {"middle click", input(ki::MouseClick{ki::MouseButton::Middle, 1, 100, 40, std::nullopt}), {},
       {StepKind::Mouse, "Clic central"}},
      {"relative move", input(ki::MouseMove{0, -5, true}), {}, {StepKind::Mouse, "Mover el mouse (+0, -5)"}},
      {"absolute move", input(ki::MouseMove{15, -20, false}), {}, {StepKind::Mouse, "Mover el mouse a (15, -20)"}},
      {"type", input(ki::TypeText{"gg {{nickname}}", 15, false}), {}, {StepKind::Type, "Escribir «gg {{nickname}}»"}},
      {"wait", {WaitSpec{500}, false}, {}, {StepKind::Wait, "Esperar 500 ms"}},
  };
  for (const Case& c : cases) EXPECT_EQ(step_label(c.action_spec, c.action), c.label) << c.name;
}

TEST(StepLabel, SnippetsCountCharactersNotBytes) {
  EXPECT_EQ(quote_snippet(std::string(40, 'a')), "«" + std::string(40, 'a') + "»");
  std::string spanish;
  for (int i = 0; i < 40; ++i) spanish += "ñ";
  EXPECT_EQ(quote_snippet(spanish), "«" + spanish + "»");
  EXPECT_EQ(quote_snippet(spanish + "ñ"), "«" + spanish + "…»");
  EXPECT_EQ(times_suffix(1), "");
  EXPECT_EQ(times_suffix(0), "");
  EXPECT_EQ(times_suffix(3), " ×3");
}

}  // namespace
}  // namespace step_label_test
}  // namespace qv::live_actions
