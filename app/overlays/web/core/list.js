// core/list.js - keyed lists whose rows enter, leave, move and flash smoothly.
import { reducedMotion } from "./kit.js";

export const MOVE = Object.freeze({
  enter: 800,
  stagger: 70,
  later: 120,
  glide: 1000,
  bump: 1200,
  up: 1600,
  quiet: 4000,
});

// Adds a class for `ms`, at most once per MOVE.quiet per node and class.
export function flash(node, className, ms) {
  if (reducedMotion()) return;
  node._flashed ??= {};
  const now = performance.now();
  if (now - (node._flashed[className] ?? -Infinity) < MOVE.quiet) return;
  node._flashed[className] = now;
  node.classList.remove(className);
  void node.offsetWidth;
  node.classList.add(className);
  setTimeout(() => node.classList.remove(className), ms);
}

export function clearList(container) {
  container.replaceChildren();
  container._rows = new Map();
  container._painted = false;
}

// Keeps one child per item key, in item order. opts: {create(item), update(node, item), value(item)}.
export function reconcile(container, items, { create, update, value }) {
  container._rows ??= new Map();
  const rows = container._rows;
  const motion = !reducedMotion();
  const before = new Map();
  if (motion)
    for (const [key, node] of rows)
      before.set(key, node.getBoundingClientRect().top);
  const oldIndex = new Map([...rows.keys()].map((key, i) => [key, i]));
  const seen = new Set();
  let fresh = 0;
  items.forEach((item, index) => {
    seen.add(item.key);
    let node = rows.get(item.key);
    if (!node) {
      node = create(item);
      node.dataset.key = item.key;
      rows.set(item.key, node);
      if (motion) {
        const delay = container._painted ? MOVE.later : MOVE.stagger * fresh;
        fresh += 1;
        node.animate(
          [
            { opacity: 0, transform: "translateY(0.4em)" },
            { opacity: 1, transform: "none" },
          ],
          {
            duration: MOVE.enter,
            delay,
            easing: "ease-out",
            fill: "backwards",
          },
        );
      }
    } else {
      const old = node._value;
      if (value && old !== undefined && value(item) > old)
        flash(node, "qvn-bump", MOVE.bump);
      const was = oldIndex.get(item.key);
      if (was !== undefined && index < was) flash(node, "qvn-up", MOVE.up);
    }
    if (value) node._value = value(item);
    update(node, item);
    const at = container.children[index];
    if (at !== node) container.insertBefore(node, at ?? null);
  });
  for (const [key, node] of [...rows]) {
    if (seen.has(key)) continue;
    rows.delete(key);
    node.classList.add("is-leaving");
    if (motion) {
      const fade = node.animate([{ opacity: 1 }, { opacity: 0 }], {
        duration: 400,
        fill: "forwards",
      });
      fade.onfinish = () => node.remove();
    } else node.remove();
  }
  if (motion) {
    for (const [key, node] of rows) {
      const top = before.get(key);
      if (top === undefined) continue;
      const dy = top - node.getBoundingClientRect().top;
      if (Math.abs(dy) > 0.5) {
        node.animate(
          [{ transform: `translateY(${dy}px)` }, { transform: "none" }],
          { duration: MOVE.glide, easing: "cubic-bezier(.2,.8,.2,1)" },
        );
      }
    }
  }
  container._painted = true;
}
