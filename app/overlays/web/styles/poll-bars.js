// styles/poll-bars.js - the poll as bars; also the shared body of the other poll designs.
export function pollDesign({ accent = "#c77dff", className = "" } = {}) {
  return {
    accent,
    baseSheet: "poll-base.css",
    mount(root, u) {
      const head = u.el("div", "qvn-title");
      const icon = u.icon();
      const question = u.el("span", "poll-q");
      head.append(icon, question);
      const status = u.el("div", "poll-status");
      const list = u.el("ol", `poll-options ${className}`.trim());
      const foot = u.el("div", "poll-foot");
      const how = u.el("span", "poll-how");
      const total = u.el("span", "poll-total");
      foot.append(how, total);
      root.append(head, status, list, foot);
      let current = null;
      const clock = u.ticker(() => {
        if (!current) return;
        const s = current;
        const text =
          s.pollState === "ended"
            ? s.tie
              ? `${s.t("closed")} · ${s.t("tie")}`
              : s.t("closed")
            : s.pollState === "paused"
              ? s.t("paused")
              : s.pollState === "running"
                ? s.timer
                  ? `${s.t("open")} · ${u.clock(s.timer.left())}`
                  : s.t("open")
                : "";
        u.setText(status, text);
        status.classList.toggle(
          "qvn-soon",
          s.pollState === "running" &&
            s.timer !== null &&
            s.timer.left() <= 10000,
        );
      });
      const create = () => {
        const row = u.el("li", "poll-option");
        const n = u.el("span", "poll-n");
        const label = u.el("span", "poll-label");
        const bar = u.el("span", "qvn-bar poll-bar");
        bar.append(u.el("i"));
        const votes = u.el("span", "poll-votes");
        const pct = u.el("span", "poll-pct");
        row.append(n, label, votes, pct, bar);
        return row;
      };
      const update = (row, option) => {
        u.setText(row.querySelector(".poll-n"), option.n);
        u.setText(row.querySelector(".poll-label"), option.label);
        u.setText(
          row.querySelector(".poll-votes"),
          u.formatNumber(option.votes),
        );
        u.setText(
          row.querySelector(".poll-pct"),
          current.showPercent ? `${option.pct}%` : "",
        );
        row.querySelector(".poll-bar > i").style.width = `${option.pct}%`;
        row.classList.toggle("is-leader", option.leader);
        row.classList.toggle("is-winner", option.winner);
        row.style.setProperty("--pct", String(option.pct / 100));
      };
      return {
        update(state) {
          current = state;
          u.setIcon(icon, state);
          u.setText(question, state.question || state.title);
          u.reconcile(list, state.options, {
            create,
            update,
            value: (o) => o.votes,
          });
          u.setText(how, state.pollState === "running" ? state.t("how") : "");
          u.setText(total, state.t("votes", { count: state.total }));
          root.dataset.poll = state.pollState;
          clock.set(state.pollState === "running" && state.timer !== null);
        },
        destroy() {
          clock.stop();
        },
      };
    },
  };
}

export default pollDesign({ accent: "#c77dff", className: "bars" });
