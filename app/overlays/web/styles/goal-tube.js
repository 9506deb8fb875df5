// styles/goal-tube.js - a tube filling towards the goal; also the shared body of the other goal
// designs.
export function goalDesign({ accent = "#ff5d5d", ring = false } = {}) {
  return {
    accent,
    mount(root, u) {
      const head = u.el("div", "qvn-title");
      const icon = u.icon();
      const title = u.el("span");
      const step = u.el("span", "gl-step");
      head.append(icon, title, step);
      const track = u.el("div", "gl-track");
      const fill = u.el("i", "gl-fill");
      track.append(fill);
      let arc = null;
      if (ring) {
        const ns = "http://www.w3.org/2000/svg";
        const svg = document.createElementNS(ns, "svg");
        svg.setAttribute("viewBox", "0 0 100 100");
        svg.setAttribute("class", "gl-ring");
        const back = document.createElementNS(ns, "circle");
        arc = document.createElementNS(ns, "circle");
        for (const c of [back, arc]) {
          c.setAttribute("cx", "50");
          c.setAttribute("cy", "50");
          c.setAttribute("r", "42");
          c.setAttribute("pathLength", "100");
          svg.append(c);
        }
        back.setAttribute("class", "gl-ring-back");
        arc.setAttribute("class", "gl-ring-arc");
        track.append(svg);
      }
      const numbers = u.el("div", "gl-numbers");
      const value = u.el("span", "gl-value");
      const of = u.el("span", "gl-of");
      numbers.append(value, of);
      const done = u.el("div", "gl-done");
      const empty = u.el("div", "qvn-empty");
      root.append(head, track, numbers, done, empty);
      const counter = u.countTo(value, 0);
      return {
        update(state) {
          u.setIcon(icon, state);
          u.setText(title, state.title);
          u.setText(step, state.label);
          u.setText(empty, state.emptyText);
          counter.to(state.value);
          u.setText(
            of,
            `${state.t("of")} ${u.formatNumber(state.goal)} ${state.unit}`,
          );
          u.setText(done, state.doneText);
          const pct = Math.round((state.full ? 1 : state.ratio) * 1000) / 10;
          fill.style.setProperty("--fill", `${pct}%`);
          root.style.setProperty("--fill", String(pct / 100));
          if (arc) arc.setAttribute("stroke-dasharray", `${pct} 100`);
          root.classList.toggle("is-full", state.full);
        },
      };
    },
  };
}

export default goalDesign({ accent: "#ff5d5d" });
