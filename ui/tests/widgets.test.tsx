import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dialog } from "../src/components/ui/dialog";
import { DropdownMenu } from "../src/components/ui/dropdown_menu";
import { Select } from "../src/components/ui/select";
import { Sheet } from "../src/components/ui/sheet";
import { Tabs } from "../src/components/ui/tabs";
import { lockScroll } from "../src/components/ui/use_scroll_lock";

// Inside act, so that the unmounted layers' effect cleanups (focus, scroll lock) run before the
// next case.
afterEach(() => act(() => cleanup()));

const focused = () => document.activeElement as HTMLElement;
const key = (target: Element, k: string, init: KeyboardEventInit = {}) =>
  fireEvent.keyDown(target, { key: k, ...init });

function DialogHarness({ onClose = () => {} }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  const close = () => {
    onClose();
    setOpen(false);
  };
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <Dialog open={open} title="Título" onClose={close} testId="dialog">
        <input aria-label="first" />
        <button>middle</button>
        <button>last</button>
      </Dialog>
    </>
  );
}

describe("dialog", () => {
  it("moves the focus in, keeps Tab inside both ways, and Escape gives it back", () => {
    const onClose = vi.fn();
    render(<DialogHarness onClose={onClose} />);
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog");
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(screen.getByText("Título").id).toBe(dialog.getAttribute("aria-labelledby"));
    expect(focused()).toBe(screen.getByLabelText("first"));
    expect(document.body.style.overflow).toBe("hidden");

    key(focused(), "Tab", { shiftKey: true });
    expect(focused().textContent).toBe("last");
    key(focused(), "Tab");
    expect(focused()).toBe(screen.getByLabelText("first"));
    screen.getByText("middle").focus();
    key(focused(), "Tab");
    expect(focused().textContent).toBe("middle"); // the browser moves on by itself in the middle

    key(focused(), "Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe(opener);
    expect(document.body.style.overflow).toBe("");
  });

  it("a click on the backdrop closes it, a click inside does not", () => {
    const onClose = vi.fn();
    render(<DialogHarness onClose={onClose} />);
    fireEvent.click(screen.getByText("open"));
    fireEvent.click(screen.getByText("middle"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("focuses the element marked data-autofocus first", () => {
    render(
      <Dialog open title="T" onClose={() => {}}>
        <button>one</button>
        <button data-autofocus>two</button>
      </Dialog>,
    );
    expect(focused().textContent).toBe("two");
  });
});

describe("sheet", () => {
  it("closes by its button and by Escape; a select's Escape inside closes only the select", () => {
    const onClose = vi.fn();
    render(
      <Sheet open title="Menú" closeLabel="Cerrar" onClose={onClose}>
        <Select label="Idioma" value="es" options={[{ value: "es", label: "Español" }]} onChange={() => {}} />
      </Sheet>,
    );
    const select = screen.getByRole("combobox");
    expect(focused()).toBe(screen.getByLabelText("Cerrar"));
    select.focus();
    key(select, "ArrowDown");
    expect(screen.getByRole("listbox")).toBeTruthy();
    key(select, "Escape");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    key(select, "Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByLabelText("Cerrar"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("scroll lock", () => {
  it("nests: the page scrolls again only once every lock is released, with its own overflow", () => {
    document.body.style.overflow = "scroll";
    const first = lockScroll(document.body);
    const second = lockScroll(document.body);
    expect(document.body.style.overflow).toBe("hidden");
    first();
    first();
    expect(document.body.style.overflow).toBe("hidden");
    second();
    expect(document.body.style.overflow).toBe("scroll");
    document.body.style.overflow = "";
  });
});

describe("tabs", () => {
  const tabs = ["uno", "dos", "tres"].map((id) => ({ id, label: id.toUpperCase(), content: <p>panel {id}</p> }));

  it("keeps only the chosen tab in the Tab order and moves with arrows (wrapping), Home and End", () => {
    const onSelect = vi.fn();
    render(<Tabs label="Secciones" tabs={tabs} onSelect={onSelect} />);
    const tab = (name: string) => screen.getByRole("tab", { name });
    expect(screen.getByRole("tablist").getAttribute("aria-label")).toBe("Secciones");
    expect(tab("UNO").getAttribute("aria-selected")).toBe("true");
    expect(screen.getAllByRole("tab").map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    expect(screen.getByRole("tabpanel").textContent).toBe("panel uno");
    expect(screen.getByRole("tabpanel").getAttribute("aria-labelledby")).toBe(tab("UNO").id);

    const steps: [string, string][] = [
      ["ArrowLeft", "TRES"],
      ["ArrowRight", "UNO"],
      ["ArrowRight", "DOS"],
      ["End", "TRES"],
      ["Home", "UNO"],
    ];
    for (const [k, expected] of steps) {
      key(focused() === document.body ? tab("UNO") : focused(), k);
      expect(focused()).toBe(tab(expected));
      expect(tab(expected).getAttribute("aria-selected")).toBe("true");
      expect(screen.getByRole("tabpanel").textContent).toBe(`panel ${expected.toLowerCase()}`);
    }
    expect(onSelect.mock.calls.map((call) => call[0])).toEqual(["tres", "uno", "dos", "tres", "uno"]);
    fireEvent.click(tab("DOS"));
    expect(screen.getByRole("tabpanel").textContent).toBe("panel dos");
  });
  it("shows the first tab, whichever it is by then, until one is chosen", () => {
    const late = { id: "late", label: "LATE", content: <p>panel late</p> };
    const { rerender } = render(<Tabs label="Secciones" tabs={[late]} />);
    rerender(<Tabs label="Secciones" tabs={[...tabs, late]} />);
    expect(screen.getByRole("tabpanel").textContent).toBe("panel uno");
    fireEvent.click(screen.getByRole("tab", { name: "LATE" }));
    rerender(<Tabs label="Secciones" tabs={[late, ...tabs]} />);
    expect(screen.getByRole("tabpanel").textContent).toBe("panel late");
  });
});

describe("dropdown menu", () => {
  function menu() {
    const picked: string[] = [];
    const items = ["a", "b", "c"].map((id) => ({ id, label: `item ${id}`, onSelect: () => picked.push(id) }));
    render(
      <>
        <DropdownMenu label="Cuenta" trigger="abrir" items={items} />
        <p>outside</p>
      </>,
    );
    return { picked, button: screen.getByRole("button", { name: "abrir" }) };
  }

  it("opens from the keyboard on the first or the last item, moves with wrapping and runs with Enter", () => {
    const { picked, button } = menu();
    expect(button.getAttribute("aria-haspopup")).toBe("menu");
    key(button, "ArrowDown");
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(focused().textContent).toBe("item a");
    key(focused(), "ArrowUp");
    expect(focused().textContent).toBe("item c");
    key(focused(), "ArrowDown");
    expect(focused().textContent).toBe("item a");
    key(focused(), "End");
    key(focused(), "Enter");
    expect(picked).toEqual(["c"]);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(focused()).toBe(button);
    key(button, "ArrowUp");
    expect(focused().textContent).toBe("item c");
  });

  it("Escape closes and gives the focus back; a click outside closes; a click on an item runs it", () => {
    const { picked, button } = menu();
    fireEvent.click(button);
    expect(focused().textContent).toBe("item a");
    key(focused(), "Escape");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(focused()).toBe(button);
    fireEvent.click(button);
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(button);
    fireEvent.click(screen.getByText("item b"));
    expect(picked).toEqual(["b"]);
  });
});

describe("select", () => {
  const options = [
    { value: "es", label: "Español" },
    { value: "en", label: "English" },
    { value: "ja", label: "日本語" },
  ];

  function select(value = "en") {
    const onChange = vi.fn();
    render(
      <>
        <Select label="Idioma" value={value} options={options} onChange={onChange} />
        <p>outside</p>
      </>,
    );
    const combobox = screen.getByRole("combobox", { name: "Idioma" });
    combobox.focus();
    return { onChange, combobox };
  }

  const activeLabel = (combobox: HTMLElement) =>
    document.getElementById(combobox.getAttribute("aria-activedescendant") ?? "")?.textContent;

  it("opens on the chosen option, moves with the keyboard and chooses with Enter, keeping the focus", () => {
    const { onChange, combobox } = select();
    expect(combobox.textContent).toContain("English");
    key(combobox, "ArrowDown");
    expect(combobox.getAttribute("aria-expanded")).toBe("true");
    expect(activeLabel(combobox)).toBe("English");
    expect(screen.getByRole("option", { name: "English" }).getAttribute("aria-selected")).toBe("true");
    key(combobox, "ArrowDown");
    key(combobox, "ArrowDown");
    expect(activeLabel(combobox)).toBe("Español");
    key(combobox, "End");
    expect(activeLabel(combobox)).toBe("日本語");
    key(combobox, "Enter");
    expect(onChange).toHaveBeenCalledWith("ja");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(focused()).toBe(combobox);
  });

  it.each(["Escape", "Tab"])("%s closes without choosing", (k) => {
    const { onChange, combobox } = select();
    key(combobox, " ");
    key(combobox, "ArrowUp");
    key(combobox, k);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("choosing the option already chosen changes nothing; clicks choose; a click outside closes", () => {
    const { onChange, combobox } = select();
    key(combobox, "Enter");
    key(combobox, "Enter");
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(combobox);
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.click(combobox);
    fireEvent.click(screen.getByRole("option", { name: "Español" }));
    expect(onChange).toHaveBeenCalledWith("es");
  });
});
