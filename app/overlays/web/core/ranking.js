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

// A ranking design: a title with the kind's icon, the ranking rows and the empty text.
// opts: {accent, fullWidth, pace, className, medal, bar (a bar per row, relative to the leader),
// avatar, lead (the first row shown apart, large)}.
export function rankingDesign(opts = {}) {
  return {
    accent: opts.accent ?? "#ff2d55",
    fullWidth: opts.fullWidth === true,
    ...(opts.pace ? { pace: opts.pace } : {}),
    mount(root, u) {
      const title = u.el("div", "qvn-title");
      const icon = u.icon();
      const label = u.el("span", "qvn-title-text");
      title.append(icon, label);
      root.append(title);
      let top = 1;
      const ranking = rankList(root, u, {
        className: opts.className,
        medal: opts.medal,
        avatar: opts.avatar,
        extra: opts.bar
          ? (row) => {
              const bar = u.el("span", "qvn-bar qvn-row-bar");
              bar.append(u.el("i"));
              row.append(bar);
            }
          : undefined,
        refresh: opts.bar
          ? (row, entry) => {
              row.querySelector(".qvn-row-bar > i").style.width =
                `${Math.round((entry.value / top) * 100)}%`;
            }
          : undefined,
      });
      const empty = u.el("div", "qvn-empty");
      root.append(empty);
      return {
        update(state) {
          top = Math.max(1, ...state.entries.map((e) => e.value));
          u.setIcon(icon, state);
          u.setText(label, state.title);
          u.setText(empty, state.emptyText);
          ranking.update(state);
        },
      };
    },
  };
}
