// styles/neon.js - a ranking glowing in neon.
import { rankList } from "../core/ranking.js";

export default {
  accent: "#ff2d55",
  mount(root, u) {
    const title = u.el("h1", "qvn-title");
    const icon = u.icon();
    const label = u.el("span");
    title.append(icon, label);
    const empty = u.el("div", "qvn-empty");
    root.append(title);
    const ranking = rankList(root, u, { className: "neon-list" });
    root.append(empty);
    return {
      update(state) {
        u.setIcon(icon, state);
        u.setText(label, state.title);
        u.setText(empty, state.emptyText);
        ranking.update(state);
      },
    };
  },
};
