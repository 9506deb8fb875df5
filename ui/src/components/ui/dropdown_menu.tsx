// ui/src/components/ui/dropdown_menu.tsx - a button that opens a menu of actions.
//
// A click (Enter, Space) or the down arrow open the menu on its first item, the up arrow on its last; in
// the menu the arrows move (wrapping), Home and End jump, Enter or Space runs the item, Escape
// closes it and gives the focus back to the button, and Tab or a click outside close it. The
// button is named by its `trigger`, the menu by `label`.
import type { ComponentChildren } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import { openListKey } from "./focus";
import { useOutsideDismiss } from "./use_dismiss";

export interface MenuItem {
  id: string;
  label: string;
  onSelect(): void;
}

export interface DropdownMenuProps {
  label: string;
  trigger: ComponentChildren;
  items: MenuItem[];
  testId?: string;
}

export function DropdownMenu({ label, trigger, items, testId }: DropdownMenuProps) {
  const menuId = useId();
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const [active, setActive] = useState<number | null>(null);
  const open = active !== null;
  const close = (refocus: boolean) => {
    setActive(null);
    if (refocus) {
      button.current?.focus();
    }
  };
  useOutsideDismiss(open, root, () => close(false));
  useEffect(() => {
    if (active !== null) {
      root.current?.querySelectorAll<HTMLElement>("[role=menuitem]")[active]?.focus();
    }
  }, [active]);
  const run = (item: MenuItem) => {
    close(true);
    item.onSelect();
  };
  const onButtonKey = (event: KeyboardEvent) => {
    if (items.length === 0) {
      return;
    }
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setActive(0);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setActive(items.length - 1);
    }
  };
  const onMenuKey = (event: KeyboardEvent) => {
    if (active === null) {
      return;
    }
    // Escape gives the focus back to the button; Tab lets it move on.
    openListKey(event, active, items.length, { close, pick: (index) => run(items[index]!), move: setActive });
  };
  return (
    <div ref={root} class="qv-menu-root" data-testid={testId}>
      <button
        ref={button}
        type="button"
        class="qv-menu-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => (open ? close(false) : setActive(0))}
        onKeyDown={onButtonKey}
      >
        {trigger}
      </button>
      {open && (
        <ul id={menuId} class="qv-menu" role="menu" aria-label={label} onKeyDown={onMenuKey}>
          {items.map((item, index) => (
            <li
              key={item.id}
              role="menuitem"
              class="qv-menu-item"
              data-item={item.id}
              tabIndex={index === active ? 0 : -1}
              onClick={() => run(item)}
              onMouseEnter={() => setActive(index)}
            >
              {item.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
