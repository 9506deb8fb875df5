// styles/af-chat.js - the activity feed as chat lines; also the shared body of the other feed
// designs.
export function feedDesign({
  accent = "#ff8c42",
  fullWidth = false,
  pace = { gap: 1000, orderGap: 1600 },
  avatar = true,
} = {}) {
  return {
    accent,
    fullWidth,
    pace,
    mount(root, u) {
      const head = u.el("div", "qvn-title");
      const icon = u.icon();
      const title = u.el("span");
      head.append(icon, title);
      const list = u.el("ol", "af-list");
      const empty = u.el("div", "qvn-empty");
      root.append(head, list, empty);
      let current = null;
      const expiry = u.ticker(() => {
        if (!current || current.rowLifeMs === 0) return;
        const now = Date.now();
        for (const entry of current.entries) {
          const node = list._rows?.get(entry.key);
          if (node && entry.localAt !== null)
            node.classList.toggle(
              "is-expired",
              entry.localAt + current.rowLifeMs <= now,
            );
        }
      });
      const create = () => {
        const row = u.el("li", "af-row");
        if (avatar) row.append(u.avatar("af-av"));
        const text = u.el("span", "af-text");
        text.append(u.el("span", "af-name"), u.el("span", "af-action"));
        const gift = u.el("img", "af-gift");
        gift.alt = "";
        gift.referrerPolicy = "no-referrer";
        row.append(u.el("span", "af-type"), text, gift);
        return row;
      };
      const update = (row, entry) => {
        const av = row.querySelector(".af-av");
        if (av) u.setAvatar(av, entry);
        row.dataset.type = entry.type;
        u.setText(row.querySelector(".af-type"), entry.typeLabel);
        u.setText(row.querySelector(".af-name"), entry.nickname);
        u.setText(row.querySelector(".af-action"), entry.action);
        const gift = row.querySelector(".af-gift");
        const src = entry.gift?.image ?? "";
        if (gift.dataset.src !== src) {
          gift.dataset.src = src;
          if (src) gift.src = src;
          else gift.removeAttribute("src");
        }
      };
      return {
        update(state) {
          current = state;
          u.setIcon(icon, state);
          u.setText(title, state.title);
          u.setText(empty, state.emptyText);
          u.reconcile(list, state.entries, { create, update });
          expiry.set(state.rowLifeMs > 0);
        },
        destroy() {
          expiry.stop();
        },
      };
    },
  };
}

export default feedDesign({ accent: "#ff8c42" });
