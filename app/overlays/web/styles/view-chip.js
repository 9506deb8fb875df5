// styles/view-chip.js - a small live chip with the viewer count; also the shared body of the
// other viewer designs.
export function viewersDesign({ accent = "#ff2d55", chart = true } = {}) {
  return {
    accent,
    mount(root, u) {
      const head = u.el("div", "qvn-title");
      const icon = u.icon();
      const title = u.el("span");
      head.append(icon, title);
      const dot = u.el("span", "vw-dot");
      const now = u.el("span", "vw-now");
      const trend = u.el("span", "vw-trend");
      const main = u.el("div", "vw-main");
      main.append(dot, now, trend);
      const stats = u.el("div", "vw-stats");
      const peak = u.el("span", "vw-peak");
      const unique = u.el("span", "vw-unique");
      stats.append(peak, unique);
      const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
      svg.setAttribute("class", "vw-spark");
      svg.setAttribute("viewBox", "0 0 100 30");
      svg.setAttribute("preserveAspectRatio", "none");
      const line = document.createElementNS(
        "http://www.w3.org/2000/svg",
        "polyline",
      );
      svg.append(line);
      const empty = u.el("div", "qvn-empty");
      root.append(head, main, stats);
      if (chart) root.append(svg);
      root.append(empty);
      const counter = u.countTo(now, 0);
      return {
        update(state) {
          u.setIcon(icon, state);
          u.setText(title, state.title);
          u.setText(empty, state.emptyText);
          counter.to(state.current);
          u.setText(
            trend,
            state.trend === "up" ? "▲" : state.trend === "down" ? "▼" : "",
          );
          trend.dataset.trend = state.trend;
          u.setText(
            peak,
            state.showPeak
              ? `${state.t("peak")} ${u.formatNumber(state.peak)}`
              : "",
          );
          u.setText(
            unique,
            state.showUnique && state.unique !== null
              ? `${state.t("unique")} ${u.formatNumber(state.unique)}`
              : "",
          );
          svg.style.display =
            state.showChart && state.spark.length > 1 ? "" : "none";
          const step = 100 / Math.max(1, state.spark.length - 1);
          line.setAttribute(
            "points",
            state.spark
              .map(
                (v, i) =>
                  `${(i * step).toFixed(1)},${(29 - v * 27).toFixed(1)}`,
              )
              .join(" "),
          );
          root.classList.toggle("is-live", state.live);
        },
      };
    },
  };
}

export default viewersDesign({ accent: "#ff2d55", chart: false });
