import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { kLiveBeatMs, offLiveBeat, onLiveBeat } from "../src/shared/live_beat";

describe("the live beat", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows everything asked for since the first ask together, each once, then rests", () => {
    const seen: string[] = [];
    const feed = () => seen.push("feed");
    const counters = () => seen.push("counters");
    const dropped = () => seen.push("dropped");
    onLiveBeat(feed);
    vi.advanceTimersByTime(kLiveBeatMs / 2);
    onLiveBeat(counters);
    onLiveBeat(feed);
    onLiveBeat(dropped);
    offLiveBeat(dropped);
    vi.advanceTimersByTime(kLiveBeatMs / 2 - 1);
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(seen).toEqual(["feed", "counters"]);
    expect(vi.getTimerCount()).toBe(0);
    onLiveBeat(counters);
    vi.advanceTimersByTime(kLiveBeatMs);
    expect(seen).toEqual(["feed", "counters", "counters"]);
  });
});
