// core/ranking.js - ranking rows and filler rows of a board, and the list view most ranking
// designs share.
const text = (value) =>
  typeof value === "string"
    ? value
    : typeof value === "number"
      ? String(value)
      : "";

// The first `count` items of a board's `top`, keyed uniquely.
export function rows(top, count) {
  const items = Array.isArray(top) ? top.slice(0, Math.max(0, count)) : [];
  const used = new Set();
  return items.map((item, index) => {
    const entry = item && typeof item === "object" ? item : {};
    let key =
      text(entry.user_id) ||
      text(entry.unique_id) ||
      text(entry.nickname) ||
      `#${index}`;
    while (used.has(key)) key += "~";
    used.add(key);
    const nickname = text(entry.nickname).trim();
    const value = Number(entry.value);
    return {
      key,
      rank: index + 1,
      user_id: text(entry.user_id),
      unique_id: text(entry.unique_id),
      nickname: nickname || "—",
      avatar_url: text(entry.avatar_url),
      value: Number.isFinite(value) && value > 0 ? value : 0,
    };
  });
}

// Filler rows after `list` up to `count`.
export function placeholders(list, count) {
  const out = [];
  for (let rank = list.length + 1; rank <= count; rank += 1) {
    out.push({
      key: `~ph${rank}`,
      rank,
      user_id: "",
      unique_id: "",
      nickname: "—",
      avatar_url: "",
      value: 0,
      placeholder: true,
    });
  }
  return out;
}

// A ranking list for designs: one row per entry with rank, avatar, name and value.
// opts: {className, avatar (bool), medal (bool), extra(row node, entry)}.
export function rankList(root, u, opts = {}) {
  const list = u.el("ol", `qvn-rank ${opts.className ?? ""}`.trim());
  root.append(list);
  const create = (entry) => {
    const row = u.el("li", "qvn-row");
    const rank = u.el("span", "qvn-rank-n");
    const name = u.el("span", "qvn-name");
    const value = u.el("span", "qvn-value");
    row.append(rank);
    if (opts.avatar !== false) row.append(u.avatar("qvn-av"));
    row.append(name, value);
    opts.extra?.(row, entry);
    row._counter = u.countTo(value, entry.value);
    return row;
  };
  const update = (row, entry) => {
    row.classList.toggle("is-ph", entry.placeholder === true);
    row.dataset.rank = String(entry.rank);
    u.setText(
      row.querySelector(".qvn-rank-n"),
      opts.medal && entry.rank <= 3
        ? ["🥇", "🥈", "🥉"][entry.rank - 1]
        : String(entry.rank),
    );
    u.setText(row.querySelector(".qvn-name"), entry.nickname);
    const av = row.querySelector(".qvn-av");
    if (av)
      entry.placeholder ? u.setPlaceholderAvatar(av) : u.setAvatar(av, entry);
    row._counter.to(entry.value);
    opts.refresh?.(row, entry);
  };
  return {
    list,
    update(state) {
      u.reconcile(list, state.entries, {
        create,
        update,
        value: (entry) => entry.value,
      });
    },
  };
}

// The view of a board kind: ranked rows, then fillers up to `count`.
export function boardView(state) {
  const list = rows(state.data.board?.top, state.count);
  return {
    entries: [...list, ...placeholders(list, state.count)],
    ranked: list.length,
    hasData: list.length > 0,
    empty: list.length === 0,
  };
}
