import { describe, expect, it } from "vitest";
import { controlSlots, readControlsDocument, slotProblem, valuesOf } from "../src/controls-core";
import {
  compactBytes,
  duplicateRule,
  insertVariable,
  kMaxPayloadBytes,
  moveRule,
  newRule,
  overLimit,
  removeRule,
  type Rule,
  sampleEvent,
  setTriggerType,
  usedVariables,
} from "../src/rules-editor-core";

const three = (): Rule[] => {
  let rules: Rule[] = [];
  for (const name of ["a", "b", "c"]) rules = [...rules, newRule(rules, name)];
  return rules;
};

describe("rules-editor-core", () => {
  it.each([
    ["ascii", ["abc"], 7],
    ["two-byte characters are counted as written", ["é"], 6],
    ["a four-byte character", ["😀"], 8],
    ["control characters are escaped", ["\u0001"], 10],
    ["quotes and backslashes are escaped", ['"\\'], 8],
    ["no whitespace between tokens", [{ a: [1, 2] }], 13],
  ])("measures compact JSON: %s", (_name, value, bytes) => expect(compactBytes(value)).toBe(bytes));

  it("allows the bound itself and refuses one byte more", () => {
    const atBound = ["x".repeat(kMaxPayloadBytes - 4)];
    expect(compactBytes(atBound)).toBe(kMaxPayloadBytes);
    expect(overLimit(atBound)).toBe(false);
    expect(overLimit(["x".repeat(kMaxPayloadBytes - 3)])).toBe(true);
  });

  it("edits lists without touching the input", () => {
    const rules = three();
    const frozen = JSON.stringify(rules);
    expect(rules.map((r) => r.rule_id)).toEqual(["r1", "r2", "r3"]);
    expect(moveRule(rules, "r3", -1).map((r) => r.rule_id)).toEqual(["r1", "r3", "r2"]);
    expect(moveRule(rules, "r1", -5).map((r) => r.rule_id)).toEqual(["r1", "r2", "r3"]);
    expect(moveRule(rules, "r1", 9).map((r) => r.rule_id)).toEqual(["r2", "r3", "r1"]);
    const removed = removeRule(rules, "r2");
    expect(removed.map((r) => r.rule_id)).toEqual(["r1", "r3"]);
    // A new id never reuses one still taken, even after a removal.
    expect(newRule(removed, "d").rule_id).toBe("r2");
    const copied = duplicateRule(removed, "r1", "a (copy)");
    expect(copied.map((r) => `${r.rule_id} ${r.name}`)).toEqual(["r1 a", "r2 a (copy)", "r3 c"]);
    copied[1].trigger.type = "share";
    expect(copied[0].trigger.type).toBe("follow");
    expect(JSON.stringify(rules)).toBe(frozen);
  });

  it("gives a changed trigger its starting members and keeps an unchanged one", () => {
    const rule = setTriggerType(newRule([], "x"), "comment");
    expect(rule.trigger).toEqual({ type: "comment", match: "contains", text: "", case_sensitive: false });
    const edited = { ...rule, trigger: { ...rule.trigger, text: "hola" } };
    expect(setTriggerType(edited, "comment")).toBe(edited);
    expect(setTriggerType(edited, "likes_every_n").trigger).toEqual({ type: "likes_every_n", n: 100 });
  });

  it("inserts variables at the caret or over the selection", () => {
    expect(insertVariable("Gracias !", 8, 8, "nickname")).toEqual({ text: "Gracias {{nickname}}!", caret: 20 });
    expect(insertVariable("Hola XX", 5, 7, "nickname")).toEqual({ text: "Hola {{nickname}}", caret: 17 });
    expect(insertVariable("", 10, 3, "comment")).toEqual({ text: "{{comment}}", caret: 11 });
    expect(usedVariables("{{ nickname }} dio {{gift_count}} {{nickname}}")).toEqual(["nickname", "gift_count"]);
  });

  it("samples an event of the trigger's kind", () => {
    expect(sampleEvent({ type: "gift", gift_id: "7934", min_count: 1, min_diamonds: 0 })).toMatchObject({
      type: "gift",
      gift: { gift_id: "7934" },
    });
    expect(sampleEvent({ type: "comment", text: "!salto" })).toMatchObject({ type: "comment", comment: "!salto" });
    expect(sampleEvent({ type: "likes_every_n", n: 25 })).toMatchObject({ type: "like", count: 25 });
    expect(sampleEvent({ type: "follow" })).toMatchObject({ type: "follow" });
  });
});

describe("controls-core", () => {
  const document = readControlsDocument({
    game_id: "g",
    base_lang: "en",
    controls: [
      { key: "speed", type: "number", min: 1, max: 10, default: 3 },
      { key: "mode", type: "select", options: ["easy", { value: "hard", label_key: "mode_hard" }] },
      { key: "sound", type: "boolean", default: true },
      { key: "title", type: "text", max_length: 4 },
      { key: "Bad-Key", type: "number" },
      { key: "later", type: "colour" },
    ],
    i18n: { en: { speed: "Speed", mode_hard: "Hard", speed_help: "How fast" }, es: { speed: "Velocidad" } },
    values: { speed: 7 },
  });

  it("lists the slots with texts in the language, then the base language, then the key", () => {
    const slots = controlSlots(document, "es");
    expect(slots.map((s) => `${s.key}:${s.kind}:${s.label}:${String(s.value)}`)).toEqual([
      "speed:number:Velocidad:7",
      "mode:select:mode:null",
      "sound:boolean:sound:true",
      "title:text:title:null",
    ]);
    expect(slots[0].help).toBe("How fast");
    expect(slots[1].options).toEqual([
      { value: "easy", label: "easy" },
      { value: "hard", label: "Hard" },
    ]);
  });

  it.each([
    ["speed", 0, "rules:controls.invalid.min"],
    ["speed", 11, "rules:controls.invalid.max"],
    ["speed", Number.NaN, "rules:controls.invalid.number"],
    ["speed", 10, null],
    ["mode", "medium", "rules:controls.invalid.option"],
    ["mode", "hard", null],
    ["sound", "yes", "rules:controls.invalid.boolean"],
    ["title", "🐢🐢🐢🐢", null],
    ["title", "abcde", "rules:controls.invalid.length"],
  ])("checks %s = %s", (key, value, problem) => {
    const slot = controlSlots(document, "en").find((s) => s.key === key)!;
    expect(slotProblem(slot, value)?.key ?? null).toBe(problem);
  });

  it("sends every slot's value with the edits over the saved ones, at most 100 keys", () => {
    const slots = controlSlots(document, "en");
    expect(valuesOf(slots, { mode: "hard" })).toEqual({ speed: 7, mode: "hard", sound: true });
    const many = readControlsDocument({
      game_id: "g",
      controls: Array.from({ length: 120 }, (_, i) => ({ key: `k${i}`, type: "number", default: i })),
    });
    expect(Object.keys(valuesOf(controlSlots(many, "en"), {}))).toHaveLength(100);
  });
});
