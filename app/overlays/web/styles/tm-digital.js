// styles/tm-digital.js - an LED scoreboard clock; also the shared body of the other timer designs.
import { rankList } from "../core/ranking.js";

export function timerDesign({ accent = "#ff2d55", ring = false } = {}) {
  return {
    accent,
    mount(root, u) {
      const head = u.el("div", "qvn-title");
      const icon = u.icon();
      const title = u.el("span");
      head.append(icon, title);
      const face = u.el("div", "tm-face");
      const time = u.el("div", "tm-time");
      let arc = null;
      if (ring) {
        const ns = "http://www.w3.org/2000/svg";
        const svg = document.createElementNS(ns, "svg");
        svg.setAttribute("viewBox", "0 0 100 100");
        svg.setAttribute("class", "tm-ring");
        const back = document.createElementNS(ns, "circle");
        arc = document.createElementNS(ns, "circle");
        for (const c of [back, arc]) {
          c.setAttribute("cx", "50");
          c.setAttribute("cy", "50");
          c.setAttribute("r", "44");
          c.setAttribute("pathLength", "100");
          svg.append(c);
        }
        back.setAttribute("class", "tm-ring-back");
        arc.setAttribute("class", "tm-ring-arc");
        face.append(svg);
      }
      face.append(time);
      const status = u.el("div", "tm-status");
      const added = u.el("div", "tm-added");
      const winner = u.el("div", "tm-winner");
      const info = u.el("div", "tm-info");
      root.append(head, face, status, added, winner, info);
      const bids = rankList(root, u, { className: "tm-bids" });
      let current = null;
      let full = 1;
      const clock = u.ticker(() => {
        if (!current) return;
        const left = current.left();
        u.setText(time, u.clock(left));
        face.classList.toggle("qvn-soon", current.soon(left));
        full = Math.max(full, left);
        if (arc)
          arc.setAttribute(
            "stroke-dasharray",
            `${((left / full) * 100).toFixed(2)} 100`,
          );
      });
      return {
        update(state) {
          if (
            current &&
            current.phase !== state.phase &&
            state.phase === "running"
          )
            full = 1;
          current = state;
          full = Math.max(full, Number(state.params.duration) * 1000 || 1);
          u.setIcon(icon, state);
          u.setText(title, state.heading);
          u.setText(status, state.status);
          u.setText(added, state.addedText);
          winner.hidden = state.winner === null;
          u.setText(
            winner,
            state.winner
              ? `${state.t("winner")}: ${state.winner.nickname} · ${u.formatNumber(state.winner.value)}`
              : "",
          );
          u.setText(
            info,
            state.auction ? state.noBids || state.minBidText : "",
          );
          bids.list.hidden = !state.auction;
          if (state.auction) bids.update(state);
          root.dataset.phase = state.phase;
          clock.set(state.running);
        },
        destroy() {
          clock.stop();
        },
      };
    },
  };
}

export default timerDesign({ accent: "#ff2d55" });
