// The overlay page client's core: URL overrides, the translator, the state every design gets,
// ranking rows, the accent's ink and the poll's percentages.
import { describe, expect, it } from "vitest";
import { translator } from "../../../app/overlays/web/core/i18n.js";
import { placeholders, rows } from "../../../app/overlays/web/core/ranking.js";
import { accentVars, baseState, normalizeSnapshot, parseHex } from "../../../app/overlays/web/core/state.js";
import { readUrl } from "../../../app/overlays/web/core/url.js";
import { percentages } from "../../../app/overlays/web/kinds/chat_poll.js";
import { toView as topGifters } from "../../../app/overlays/web/kinds/top_gifters.js";

const cfg = (value) => Buffer.from(JSON.stringify(value), "utf8").toString("base64url");

describe("readUrl", () => {
  it("decodes cfg as base64url JSON and lets a direct parameter win", () => {
    // "¿?" and "ü" give "+" and "/" in standard base64, so the text needs the url alphabet.
    const encoded = cfg({
      kind: "chat_poll",
      title: "¿Quién gana? ü>>?",
      count: 7,
      params: { question: "ok?" },
      style: "poll-tv",
    });
    expect(encoded).toMatch(/[-_]/);
    const url = readUrl(`?cfg=${encoded}&style=poll-bars`);
    expect(url).toMatchObject({
      kind: "chat_poll",
      title: "¿Quién gana? ü>>?",
      count: "7",
      style: "poll-bars",
      params: { question: "ok?" },
    });
  });

  it.each([
    ["not base64 at all", "%%%"],
    ["base64 of a JSON array", cfg([1, 2])],
    ["base64 of broken JSON", Buffer.from("{nope").toString("base64url")],
  ])("ignores an undecodable cfg: %s", (_, value) => {
    const url = readUrl(`?cfg=${value}&kind=timer`);
    expect(url.kind).toBe("timer");
    expect(url.params).toBeNull();
    expect(url.style).toBeNull();
  });

  it("takes params only from cfg and reads the two flags", () => {
    const url = readUrl("?params=%7B%22a%22%3A1%7D&demo=1&debug=0");
    expect(url.params).toBeNull();
    expect(url.demo).toBe(true);
    expect(url.debug).toBe(false);
  });
});

describe("translator", () => {
  const texts = {
    es: { title: "Encuesta", votes_one: "{{count}} voto", votes_other: "{{count}} votos", only_es: "solo es" },
    en: {
      title: "Poll",
      votes_one: "{{count}} vote",
      votes_other: "{{count}} votes",
      hello: "Hi {{name}}{{missing}}!",
    },
    ru: { votes_one: "{{count}} голос", votes_few: "{{count}} голоса", votes_many: "{{count}} голосов" },
    ja: { votes_other: "{{count}}票" },
  };

  it.each([
    ["en", 1, "1 vote"],
    ["en", 2, "2 votes"],
    ["ru", 1, "1 голос"],
    ["ru", 3, "3 голоса"],
    ["ru", 5, "5 голосов"],
    ["ja", 1, "1票"],
    ["es", 0, "0 votos"],
  ])("picks the plural form of %s for %d", (lang, count, want) => {
    expect(translator(texts, lang)("votes", { count })).toBe(want);
  });

  it("falls back to English, then Spanish, then the empty text", () => {
    const t = translator(texts, "ja");
    expect(t("title")).toBe("Poll");
    expect(t("only_es")).toBe("solo es");
    expect(t("nowhere")).toBe("");
    expect(t("hello", { name: "Ana" })).toBe("Hi Ana!");
  });

  it("uses English plural rules for a language the platform does not know", () => {
    const t = translator({ xx: { n_one: "one", n_other: "other" } }, "xx");
    expect([t("n", { count: 1 }), t("n", { count: 4 })]).toEqual(["one", "other"]);
  });
});

const kind = {
  id: "top_gifters",
  img: "gem",
  glyph: "💎",
  count: { min: 1, max: 10, default: 5 },
  controls: {
    config: [
      { key: "row_life", default: 0 },
      { key: "style_hint", default: "a" },
    ],
  },
  texts: { es: { title: "Top regalos", empty: "Sin regalos" }, en: { title: "Top gifters", empty: "No gifts yet" } },
};
const style = { id: "neon", w: 440, h: 680, kinds: ["top_gifters"] };
const noUrl = { style: null, kind: null, count: null, accent: null, title: null, lang: null, params: null };
const state = (snapshot, url = {}, extra = {}) =>
  baseState(snapshot, {
    url: { ...noUrl, ...url },
    kind: extra.kind ?? kind,
    style,
    assets: "http://127.0.0.1:1/overlay/assets/",
    now: () => 1000,
  });

describe("baseState", () => {
  it("builds the fields from the snapshot, the kind and the URL", () => {
    const s = state(
      {
        lang: "en-GB",
        title: "  Mine  ",
        count: 3,
        accent: "#0A0",
        live: { active: true },
        params: { row_life: 5, extra: 1 },
        now_ms: 5000,
        data: [],
      },
      { title: "   " },
    );
    expect(s).toMatchObject({
      kind: "top_gifters",
      lang: "en",
      title: "Mine",
      customTitle: "Mine",
      emptyText: "No gifts yet",
      iconUrl: "http://127.0.0.1:1/overlay/assets/img/gem.webp",
      glyph: "💎",
      count: 3,
      accentRgb: [0, 170, 0],
      live: true,
      params: { row_life: 5, style_hint: "a" },
      data: {},
      round: { n: 1 },
      entries: [],
    });
    expect(s.localMs(9000)).toBe(5000);
    expect(s.localMs("x")).toBeNull();
  });

  it.each([
    ["URL lang first", { lang: "FR-ca" }, { lang: "en" }, "fr"],
    ["snapshot lang when the URL's is unknown", { lang: "pl" }, { lang: "de" }, "de"],
    ["Spanish when neither is known", {}, { lang: "xx" }, "es"],
  ])("chooses the language: %s", (_, url, snapshot, want) => {
    expect(state(snapshot, url).lang).toBe(want);
  });

  it.each([
    [{ min: 1, max: 10, default: 5 }, 3, 3],
    [{ min: 1, max: 10, default: 5 }, 40, 10],
    [{ min: 3, max: 10, default: 6 }, 2, 3],
    [{ min: 1, max: 10, default: 5 }, 0, 5],
    [{ min: 1, max: 10, default: 5 }, "abc", 5],
    [undefined, 0, 5],
    [undefined, 25, 10],
    [undefined, 4, 4],
  ])("clamps the count with limits %j: %j -> %d", (limits, count, want) => {
    expect(state({ count }, {}, { kind: { ...kind, count: limits } }).count).toBe(want);
  });

  it("takes the URL accent over the snapshot's, and none when neither parses", () => {
    expect(state({ accent: "#112233" }, { accent: "fff" }).accentRgb).toEqual([255, 255, 255]);
    expect(state({ accent: "#12345" }, { accent: "zzz" }).accentRgb).toBeNull();
    expect(parseHex(" #A1b2C3 ")).toEqual([161, 178, 195]);
  });

  it("falls back to the kind's title and reads a format-1 snapshot's entries as the board", () => {
    const v1 = normalizeSnapshot({
      v: 1,
      entries: [{ user_id: "1", nickname: "Ana", value: 9 }],
      data: { board: { top: [] } },
    });
    const s = state(v1);
    expect(s.title).toBe("Top regalos");
    expect(topGifters(s).entries.map((e) => [e.key, e.value])).toEqual([
      ["1", 9],
      ["~ph2", 0],
      ["~ph3", 0],
      ["~ph4", 0],
      ["~ph5", 0],
    ]);
    expect(normalizeSnapshot({ v: 1 }).data).toEqual({ board: { top: [] } });
  });
});

describe("ranking rows", () => {
  it("keys rows uniquely and cleans their fields", () => {
    const top = [
      { user_id: "7", nickname: "  Ana ", value: 10 },
      { user_id: "7", nickname: "Dup", value: 5 },
      { user_id: "7", value: -3 },
      { unique_id: "bo", nickname: "", value: "x" },
      { nickname: "Cy" },
      {},
      { user_id: "late" },
    ];
    const list = rows(top, 6);
    expect(list.map((r) => r.key)).toEqual(["7", "7~", "7~~", "bo", "Cy", "#5"]);
    expect(list.map((r) => r.nickname)).toEqual(["Ana", "Dup", "—", "—", "Cy", "—"]);
    expect(list.map((r) => r.value)).toEqual([10, 5, 0, 0, 0, 0]);
    expect(list[3]).toMatchObject({ rank: 4, user_id: "", unique_id: "bo", avatar_url: "" });
  });

  it("fills up to the count with filler rows", () => {
    const list = rows([{ user_id: "1", value: 1 }], 3);
    expect(placeholders(list, 3)).toEqual([
      { key: "~ph2", rank: 2, user_id: "", unique_id: "", nickname: "—", avatar_url: "", value: 0, placeholder: true },
      { key: "~ph3", rank: 3, user_id: "", unique_id: "", nickname: "—", avatar_url: "", value: 0, placeholder: true },
    ]);
    expect(rows(null, 3)).toEqual([]);
  });
});

describe("accent variables", () => {
  it.each([
    ["ffffff", "#111", "rgb(255,255,255)"],
    ["000000", "#fff", "rgb(115,115,115)"],
    ["ff2d55", "#fff", "rgb(255,140,162)"],
    ["ffff00", "#111", "rgb(255,255,115)"],
  ])("%s gives ink %s and soft %s", (hex, ink, soft) => {
    const vars = accentVars(parseHex(hex));
    expect(vars["--accent-ink"]).toBe(ink);
    expect(vars["--accent-soft"]).toBe(soft);
  });
});

describe("poll percentages", () => {
  it.each([
    [
      [1, 1, 1],
      [34, 33, 33],
    ],
    [
      [0, 0, 0],
      [0, 0, 0],
    ],
    [
      [2, 1],
      [67, 33],
    ],
    [
      [1, 1, 1, 1, 1, 1],
      [17, 17, 17, 17, 16, 16],
    ],
    [
      [5, 0, 5],
      [50, 0, 50],
    ],
  ])("%j gives %j", (votes, want) => {
    const got = percentages(votes);
    expect(got).toEqual(want);
  });
});
