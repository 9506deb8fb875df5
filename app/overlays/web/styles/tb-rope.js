// styles/tb-rope.js - a tug of war between the two teams; also the shared body of the other
// battle designs.
export function battleDesign({ accent = "#ff3b5c", tops = false } = {}) {
  return {
    accent,
    baseSheet: "tb-base.css",
    mount(root, u) {
      const head = u.el("div", "qvn-title");
      const icon = u.icon();
      const title = u.el("span");
      const clockText = u.el("span", "tb-clock");
      head.append(icon, title, clockText);
      const side = (name) => {
        const box = u.el("div", `tb-team tb-${name}`);
        const label = u.el("span", "tb-name");
        const score = u.el("span", "tb-score");
        const top = u.el("ol", "tb-top");
        box.append(label, score);
        if (tops) box.append(top);
        return { box, label, score, top, counter: u.countTo(score, 0) };
      };
      const a = side("a");
      const b = side("b");
      const vs = u.el("span", "tb-vs");
      const teams = u.el("div", "tb-teams");
      teams.append(a.box, vs, b.box);
      const meter = u.el("div", "tb-meter");
      const fillA = u.el("i", "tb-fill-a");
      const knot = u.el("span", "tb-knot");
      meter.append(fillA, knot);
      const result = u.el("div", "tb-result");
      const hint = u.el("div", "tb-hint");
      const empty = u.el("div", "qvn-empty");
      root.append(head, teams, meter, result, hint, empty);
      let current = null;
      const clock = u.ticker(() => {
        if (!current?.timer) return u.setText(clockText, "");
        const left = current.timer.left();
        u.setText(
          clockText,
          current.phase === "paused" ? current.t("paused") : u.clock(left),
        );
        clockText.classList.toggle(
          "qvn-soon",
          current.phase === "running" && left <= 10000,
        );
      });
      const fillTop = (list, rows) => {
        u.reconcile(list, rows, {
          create: () => {
            const li = u.el("li");
            li.append(
              u.el("span", "tb-top-name"),
              u.el("span", "tb-top-value"),
            );
            return li;
          },
          update: (li, row) => {
            u.setText(li.firstChild, row.nickname);
            u.setText(li.lastChild, u.formatNumber(row.value));
          },
        });
      };
      return {
        update(state) {
          current = state;
          u.setIcon(icon, state);
          u.setText(title, state.title);
          u.setText(empty, state.emptyText);
          u.setText(vs, state.t("vs"));
          for (const [view, team] of [
            [a, state.a],
            [b, state.b],
          ]) {
            u.setText(view.label, team.name);
            view.counter.to(team.score);
            view.box.style.setProperty("--team", team.color);
            view.box.classList.toggle(
              "is-winner",
              state.winner?.side === team.side,
            );
            if (tops) fillTop(view.top, team.top);
          }
          root.style.setProperty("--team-a", state.a.color);
          root.style.setProperty("--team-b", state.b.color);
          root.style.setProperty("--share", String(state.share));
          fillA.style.width = `${Math.round(state.share * 100)}%`;
          u.setText(result, state.resultText || state.goalText);
          u.setText(hint, state.hint);
          root.dataset.phase = state.phase;
          clock.set(state.phase === "running" && state.timer !== null);
        },
        destroy() {
          clock.stop();
        },
      };
    },
  };
}

export default battleDesign({ accent: "#ff3b5c" });
