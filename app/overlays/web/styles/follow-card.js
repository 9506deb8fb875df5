// styles/follow-card.js - the follower count with the latest follower; also the shared body of
// the other follower designs.
export function followDesign({ accent = "#14a37f" } = {}) {
  return {
    accent,
    mount(root, u) {
      const icon = u.icon("fw-icon");
      const body = u.el("div", "fw-body");
      const title = u.el("div", "fw-title");
      const count = u.el("div", "fw-count");
      const last = u.el("div", "fw-last");
      const lastLabel = u.el("span", "fw-last-label");
      const avatar = u.avatar("fw-av");
      const lastName = u.el("span", "fw-last-name");
      last.append(lastLabel, avatar, lastName);
      const goal = u.el("div", "fw-goal");
      const bar = u.el("div", "qvn-bar fw-bar");
      const fill = u.el("i");
      bar.append(fill);
      const goalText = u.el("span", "fw-goal-text");
      goal.append(bar, goalText);
      const thanks = u.el("div", "fw-thanks");
      body.append(title, count, last, goal, thanks);
      root.append(icon, body);
      const counter = u.countTo(count, 0);
      let lastKey = null;
      return {
        update(state) {
          u.setIcon(icon, state);
          u.setText(title, state.title);
          counter.to(state.followers);
          last.hidden = state.latest === null;
          if (state.latest) {
            u.setText(lastLabel, state.t("last"));
            u.setAvatar(avatar, state.latest);
            u.setText(lastName, state.latest.nickname);
            if (lastKey !== null && state.latest.key !== lastKey) {
              u.setText(thanks, state.t("thanks"));
              u.flash(thanks, "is-on", 2200);
            }
            lastKey = state.latest.key;
          }
          goal.hidden = state.goal === 0;
          fill.style.width = `${Math.round(state.ratio * 100)}%`;
          u.setText(goalText, state.goalText);
        },
      };
    },
  };
}

export default followDesign({ accent: "#14a37f" });
