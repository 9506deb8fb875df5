// ui/src/components/ui/tabs.tsx - tabs: a labelled row of tabs and the panel of the chosen one.
//
// Only the chosen tab is in the Tab order; the arrow keys move to the previous or next tab
// (wrapping), Home and End to the first and last, and a tab reached by the keyboard is chosen at
// once. The choice lives here unless `selected` and `onSelect` hold it outside.
import type { ComponentChildren } from "preact";
import { useId, useRef, useState } from "preact/hooks";
import { listKeyTarget } from "./focus";

export interface TabItem {
  id: string;
  label: string;
  content: ComponentChildren;
}

export interface TabsProps {
  label: string;
  tabs: TabItem[];
  selected?: string;
  onSelect?(id: string): void;
  testId?: string;
}

export function Tabs({ label, tabs, selected, onSelect, testId }: TabsProps) {
  const base = useId();
  // Null until a tab is chosen: the first tab, whichever tabs there are by then.
  const [own, setOwn] = useState<string | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const current = tabs.find((tab) => tab.id === (selected ?? own)) ?? tabs[0];
  if (current === undefined) {
    return null;
  }
  const choose = (id: string) => {
    setOwn(id);
    onSelect?.(id);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const index = tabs.indexOf(current);
    const target = listKeyTarget(event.key, index, tabs.length, false);
    if (target === null) {
      return;
    }
    event.preventDefault();
    choose(tabs[target]!.id);
    list.current?.querySelectorAll<HTMLElement>("[role=tab]")[target]?.focus();
  };
  return (
    <div class="qv-tabs" data-testid={testId}>
      <div ref={list} class="qv-tab-list" role="tablist" aria-label={label} onKeyDown={onKeyDown}>
        {tabs.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            id={`${base}-tab-${tab.id}`}
            class="qv-tab"
            data-tab={tab.id}
            aria-selected={tab === current}
            aria-controls={`${base}-panel-${tab.id}`}
            tabIndex={tab === current ? 0 : -1}
            onClick={() => choose(tab.id)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div
        class="qv-tab-panel"
        role="tabpanel"
        id={`${base}-panel-${current.id}`}
        aria-labelledby={`${base}-tab-${current.id}`}
        tabIndex={0}
      >
        {current.content}
      </div>
    </div>
  );
}
