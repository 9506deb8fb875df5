// ui/src/components/ui/select.tsx - a choice among a few options: a button showing the chosen
// one and a list that opens below it.
//
// The focus stays on the button, and the list shows the option under the keyboard through
// "aria-activedescendant". Closed, the arrows, Enter and Space open the list on the chosen option;
// open, the arrows move (wrapping), Home and End jump, Enter or Space choose, Escape and Tab close
// without choosing, and so does a click outside.
import { useId, useRef, useState } from "preact/hooks";
import { openListKey } from "./focus";
import { useOutsideDismiss } from "./use_dismiss";

export interface SelectOption {
  value: string;
  label: string;
  lang?: string;
}

export interface SelectProps {
  label: string;
  value: string;
  options: SelectOption[];
  onChange(value: string): void;
  testId?: string;
}

export function Select({ label, value, options, onChange, testId }: SelectProps) {
  const base = useId();
  const root = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState<number | null>(null);
  const open = active !== null;
  const chosen = options.findIndex((option) => option.value === value);
  const optionId = (index: number) => `${base}-option-${index}`;
  useOutsideDismiss(open, root, () => setActive(null));
  const choose = (index: number) => {
    setActive(null);
    const option = options[index];
    if (option !== undefined && option.value !== value) {
      onChange(option.value);
    }
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!open) {
      if (["ArrowDown", "ArrowUp", "Enter", " "].includes(event.key) && options.length > 0) {
        event.preventDefault();
        setActive(Math.max(chosen, 0));
      }
      return;
    }
    openListKey(event, active, options.length, { close: () => setActive(null), pick: choose, move: setActive });
  };
  return (
    <div ref={root} class="qv-select" data-testid={testId}>
      <button
        type="button"
        class="qv-select-button"
        role="combobox"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? `${base}-list` : undefined}
        aria-activedescendant={open ? optionId(active) : undefined}
        onClick={() => setActive(open ? null : Math.max(chosen, 0))}
        onKeyDown={onKeyDown}
      >
        <span lang={options[chosen]?.lang}>{options[chosen]?.label ?? ""}</span>
        <span class="qv-select-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <ul id={`${base}-list`} class="qv-select-list" role="listbox" aria-label={label}>
          {options.map((option, index) => (
            <li
              key={option.value}
              id={optionId(index)}
              role="option"
              class="qv-select-option"
              data-value={option.value}
              data-active={index === active ? "" : undefined}
              aria-selected={index === chosen}
              lang={option.lang}
              onClick={() => choose(index)}
              onMouseEnter={() => setActive(index)}
            >
              {option.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
