// styles/le-card.js - the latest event as a card; also the shared body of the other
// latest-event designs.
export function lastEventDesign({ accent = "#f0a500" } = {}) {
  return {
    accent,
    mount(root, u) {
      const card = u.el("div", "le-box");
      const avatar = u.avatar("le-av");
      const text = u.el("div", "le-text");
      const type = u.el("span", "le-type");
      const name = u.el("span", "le-name");
      const action = u.el("span", "le-action");
      text.append(type, name, action);
      const gift = u.el("img", "le-gift");
      gift.alt = "";
      gift.referrerPolicy = "no-referrer";
      gift.hidden = true;
      gift.addEventListener("load", () => (gift.hidden = false));
      gift.addEventListener("error", () => (gift.hidden = true));
      card.append(avatar, text, gift);
      const empty = u.el("div", "qvn-empty");
      root.append(card, empty);
      let key = null;
      let hideTimer = null;
      const setGift = (src) => {
        if (gift.dataset.src === src) return;
        gift.dataset.src = src;
        gift.hidden = true;
        if (src) gift.src = src;
        else gift.removeAttribute("src");
      };
      return {
        update(state) {
          u.setText(empty, state.emptyText);
          const item = state.item;
          card.hidden = item === null;
          if (!item) return;
          u.setAvatar(avatar, item);
          u.setText(type, item.typeLabel);
          u.setText(name, item.nickname);
          u.setText(action, item.action);
          card.dataset.type = item.type;
          setGift(item.gift?.image ?? "");
          if (item.key !== key && key !== null && !u.reducedMotion()) {
            card.animate(
              [
                { opacity: 0, transform: "translateY(0.6em) scale(.96)" },
                { opacity: 1, transform: "none" },
              ],
              { duration: 600, easing: "ease-out" },
            );
          } else if (item.key === key && item.value > 0)
            u.flash(card, "qvn-bump", 1200);
          key = item.key;
          clearTimeout(hideTimer);
          root.classList.remove("le-hidden");
          if (state.hideAt !== null) {
            hideTimer = setTimeout(
              () => root.classList.add("le-hidden"),
              Math.max(0, state.hideAt - Date.now()),
            );
          }
        },
        destroy() {
          clearTimeout(hideTimer);
        },
      };
    },
  };
}

export default lastEventDesign({ accent: "#f0a500" });
