// styles/king-throne.js - the king on a throne with the challenger below; also the shared body
// of the other king designs.
import { kingWatch } from "../kinds/live_king.js";

export function kingDesign({ accent = "#ffd166" } = {}) {
  return {
    accent,
    baseSheet: "king-base.css",
    mount(root, u) {
      const head = u.el("div", "qvn-title");
      const icon = u.icon();
      const title = u.el("span");
      head.append(icon, title);
      const king = u.el("div", "kg-king");
      const crown = u.el("img", "kg-crown");
      crown.alt = "";
      crown.src = u.asset("img/crown.webp");
      const kingAvatar = u.avatar("kg-av");
      const kingName = u.el("div", "kg-name");
      const kingValue = u.el("div", "kg-value");
      king.append(crown, kingAvatar, kingName, kingValue);
      const banner = u.el("div", "kg-new");
      const rival = u.el("div", "kg-rival");
      const rivalLabel = u.el("span", "kg-rival-label");
      const rivalName = u.el("span", "kg-rival-name");
      const rivalGap = u.el("span", "kg-gap");
      rival.append(rivalLabel, rivalName, rivalGap);
      const empty = u.el("div", "qvn-empty");
      root.append(head, king, banner, rival, empty);
      const counter = u.countTo(kingValue, 0);
      const watch = kingWatch();
      return {
        update(state) {
          u.setIcon(icon, state);
          u.setText(title, state.title);
          u.setText(empty, state.emptyText);
          king.hidden = state.king === null;
          if (state.king) {
            u.setAvatar(kingAvatar, state.king);
            u.setText(kingName, state.king.nickname);
            counter.to(state.king.value);
          }
          if (watch(state)) {
            u.setText(banner, state.t("new_king"));
            u.flash(banner, "is-on", 2400);
          }
          rival.hidden = state.challenger === null;
          if (state.challenger) {
            u.setText(rivalLabel, state.t("challenger"));
            u.setText(rivalName, state.challenger.nickname);
            u.setText(rivalGap, state.gapText);
          }
        },
      };
    },
  };
}

export default kingDesign({ accent: "#ffd166" });
