// ui/src/components/ui/focus.ts - keyboard focus inside a layer: what can take it, Tab kept
// within a modal layer, and the keys of a list of entries.
const kFocusable = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

export function focusableWithin(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(kFocusable)].filter((element) => !element.hasAttribute("inert"));
}

// Wraps Tab and Shift+Tab around the ends of `root`; true when it moved the focus itself.
export function trapTab(event: KeyboardEvent, root: HTMLElement): boolean {
  if (event.key !== "Tab") {
    return false;
  }
  const items = focusableWithin(root);
  if (items.length === 0) {
    event.preventDefault();
    root.focus();
    return true;
  }
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const active = root.ownerDocument.activeElement;
  const outside = !(active instanceof HTMLElement) || !root.contains(active);
  if (event.shiftKey && (active === first || outside)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

// The index reached from `index` by a navigation key in a list of `count` items (wrapping), or
// null for any other key.
export function listKeyTarget(key: string, index: number, count: number, vertical: boolean): number | null {
  if (count === 0) {
    return null;
  }
  const next = vertical ? "ArrowDown" : "ArrowRight";
  const previous = vertical ? "ArrowUp" : "ArrowLeft";
  switch (key) {
    case next:
      return index < 0 ? 0 : (index + 1) % count;
    case previous:
      return index < 0 ? count - 1 : (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

// What an open list (a menu, a select's options) does with the keys, `active` being the entry
// under the keyboard: Escape closes it and goes no further, Tab closes it, Enter and Space pick
// the entry, and the arrows (wrapping), Home and End move to another.
export interface OpenList {
  close(byEscape: boolean): void;
  pick(index: number): void;
  move(index: number): void;
}

export function openListKey(event: KeyboardEvent, active: number, count: number, list: OpenList): void {
  if (event.key === "Escape") {
    event.preventDefault();
    event.stopPropagation();
    list.close(true);
    return;
  }
  if (event.key === "Tab") {
    list.close(false);
    return;
  }
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    list.pick(active);
    return;
  }
  const target = listKeyTarget(event.key, active, count, true);
  if (target !== null) {
    event.preventDefault();
    list.move(target);
  }
}
