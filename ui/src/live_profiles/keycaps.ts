// ui/src/live_profiles/keycaps.ts - key names as the agent's key syntax writes them: a chord joins
// modifiers and a key with "+", a sequence separates chords with ","; and the chord a key press in
// the page stands for, named from the physical key (`KeyboardEvent.code`), so the keyboard layout
// does not change what is recorded.

// The chords of `keys`, each as its key names.
export const keyCaps = (keys: string): string[][] =>
  keys
    .split(",")
    .map((chord) => chord.trim())
    .filter((chord) => chord !== "")
    .map((chord) =>
      chord
        .split("+")
        .map((key) => key.trim())
        .filter((key) => key !== ""),
    );

const kNamed: Record<string, string> = {
  Enter: "enter",
  Escape: "esc",
  Space: "space",
  Tab: "tab",
  Backspace: "backspace",
  Delete: "delete",
  Insert: "insert",
  Home: "home",
  End: "end",
  PageUp: "pageup",
  PageDown: "pagedown",
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
  CapsLock: "capslock",
  NumLock: "numlock",
  NumpadAdd: "numpad_add",
  NumpadSubtract: "numpad_sub",
  NumpadMultiply: "numpad_mul",
  NumpadDivide: "numpad_div",
  NumpadDecimal: "numpad_decimal",
  NumpadEnter: "numpad_enter",
  Minus: "minus",
  Equal: "equal",
  BracketLeft: "bracketleft",
  BracketRight: "bracketright",
  Backslash: "backslash",
  Semicolon: "semicolon",
  Quote: "quote",
  Comma: "comma",
  Period: "period",
  Slash: "slash",
  Backquote: "backquote",
  PrintScreen: "printscreen",
  ScrollLock: "scrolllock",
  Pause: "pause",
};

const kModifierCodes = new Set([
  "ShiftLeft",
  "ShiftRight",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
]);

export function keyName(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1]!.toLowerCase();
  const digit = /^(?:Digit|Numpad)(\d)$/.exec(code);
  if (digit) return code.startsWith("Numpad") ? `numpad${digit[1]}` : digit[1]!;
  if (/^F([1-9]|1\d|2[0-4])$/.test(code)) return code.toLowerCase();
  return kNamed[code] ?? null;
}

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

// The chord of a key press ("ctrl+shift+s"); null for a modifier alone or a key the syntax has no
// name for.
export function chordOf(press: KeyPress): string | null {
  if (kModifierCodes.has(press.code)) return null;
  const key = keyName(press.code);
  if (key === null) return null;
  const modifiers = [
    press.ctrlKey && "ctrl",
    press.shiftKey && "shift",
    press.altKey && "alt",
    press.metaKey && "meta",
  ];
  return [...modifiers.filter((m): m is string => m !== false), key].join("+");
}

// `keys` with `chord` added at the end of its sequence.
export const appendChord = (keys: string, chord: string): string =>
  keys.trim() === "" ? chord : `${keys.trim()}, ${chord}`;
