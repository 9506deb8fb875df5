// ui/src/live_profiles/key_labels.ts - keys of the agent's key syntax as a Linux desktop names
// them: "meta", "cmd" and "win" are Super, "option" is Alt, "escape" is Esc. A name is read the way
// the agent reads it (blanks, "-" and "_" dropped, any case, its aliases); a name the syntax does
// not know is shown as it was written. Only the display changes: what is stored keeps the syntax.
import { keyCaps } from "./keycaps";

const kLabels: Record<string, string> = {
  enter: "Enter",
  esc: "Esc",
  space: "Space",
  tab: "Tab",
  backspace: "Backspace",
  delete: "Delete",
  insert: "Insert",
  home: "Home",
  end: "End",
  pageup: "Page Up",
  pagedown: "Page Down",
  up: "Up",
  down: "Down",
  left: "Left",
  right: "Right",
  shift: "Shift",
  ctrl: "Ctrl",
  alt: "Alt",
  meta: "Super",
  rshift: "Right Shift",
  rctrl: "Right Ctrl",
  ralt: "Right Alt",
  rmeta: "Right Super",
  capslock: "Caps Lock",
  numlock: "Num Lock",
  numpad_add: "Numpad +",
  numpad_sub: "Numpad -",
  numpad_mul: "Numpad *",
  numpad_div: "Numpad /",
  numpad_decimal: "Numpad .",
  numpad_enter: "Numpad Enter",
  minus: "-",
  equal: "=",
  bracketleft: "[",
  bracketright: "]",
  backslash: "\\",
  semicolon: ";",
  quote: "'",
  comma: ",",
  period: ".",
  slash: "/",
  backquote: "`",
  printscreen: "Print",
  scrolllock: "Scroll Lock",
  pause: "Pause",
  volumeup: "Volume Up",
  volumedown: "Volume Down",
  mute: "Mute",
  playpause: "Play/Pause",
  next: "Next Track",
  prev: "Previous Track",
};

const kAliases: Record<string, string> = {
  escape: "esc",
  return: "enter",
  spacebar: "space",
  del: "delete",
  ins: "insert",
  pgup: "pageup",
  pgdn: "pagedown",
  pgdown: "pagedown",
  arrowup: "up",
  arrowdown: "down",
  arrowleft: "left",
  arrowright: "right",
  control: "ctrl",
  lctrl: "ctrl",
  leftctrl: "ctrl",
  rightctrl: "rctrl",
  ctrlright: "rctrl",
  rcontrol: "rctrl",
  lshift: "shift",
  leftshift: "shift",
  rightshift: "rshift",
  shiftright: "rshift",
  option: "alt",
  opt: "alt",
  lalt: "alt",
  leftalt: "alt",
  rightalt: "ralt",
  altright: "ralt",
  altgr: "ralt",
  roption: "ralt",
  cmd: "meta",
  command: "meta",
  win: "meta",
  windows: "meta",
  super: "meta",
  lmeta: "meta",
  rightmeta: "rmeta",
  rcmd: "rmeta",
  rwin: "rmeta",
  caps: "capslock",
  numpadplus: "numpad_add",
  numpadminus: "numpad_sub",
  numpadmultiply: "numpad_mul",
  numpaddivide: "numpad_div",
  numpaddot: "numpad_decimal",
  printscr: "printscreen",
  prtsc: "printscreen",
  break: "pause",
  volup: "volumeup",
  voldown: "volumedown",
  volumemute: "mute",
  mediaplaypause: "playpause",
  medianext: "next",
  nexttrack: "next",
  mediaprev: "prev",
  prevtrack: "prev",
  previous: "prev",
  grave: "backquote",
  apostrophe: "quote",
  dot: "period",
};

const normalised = (name: string): string => name.replace(/[\s\-_]/g, "").toLowerCase();

const kCanonical = new Map(Object.keys(kLabels).map((name) => [normalised(name), name]));

// The label of one key name as written (trimmed).
export function keyLabel(written: string): string {
  const name = written.trim();
  if (name.length === 1 && /[-=[\]\\;'./`]/.test(name)) return name;
  const key = normalised(name);
  if (/^[a-z]$/.test(key)) return key.toUpperCase();
  if (/^\d$/.test(key)) return key;
  if (/^f([1-9]|1\d|2[0-4])$/.test(key)) return key.toUpperCase();
  const numpad = /^(?:numpad|num|kp)(\d)$/.exec(key);
  if (numpad !== null) return `Numpad ${numpad[1]}`;
  const canonical = kCanonical.get(key) ?? kAliases[key];
  return canonical === undefined ? name : kLabels[canonical]!;
}

// A whole keys text as Linux writes it: "cmd+alt+escape" is "Super+Alt+Esc", a sequence keeps its
// commas ("ctrl+c, w" is "Ctrl+C, W").
export function keysLabel(keys: string): string {
  return keyCaps(keys)
    .map((chord) => chord.map(keyLabel).join("+"))
    .join(", ");
}
