import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { autoBind, kBurstMs, mountEmbers } from "../src/boot/embers";

// jsdom has no 2D canvas; each canvas gets a recording context.
function fakeContext() {
  return {
    clearRect: vi.fn(),
    beginPath: vi.fn(),
    arc: vi.fn(),
    fill: vi.fn(),
    setTransform: vi.fn(),
    globalAlpha: 1,
    fillStyle: "",
  };
}

describe("embers", () => {
  let contexts: Map<HTMLCanvasElement, ReturnType<typeof fakeContext>>;
  let reduced: boolean;
  beforeEach(() => {
    contexts = new Map();
    reduced = false;
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
      const ctx = fakeContext();
      contexts.set(this, ctx);
      return ctx as never;
    } as never);
    window.matchMedia = ((query: string) => ({
      matches: reduced && query.includes("reduce"),
      addEventListener() {},
      removeEventListener() {},
    })) as never;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = "";
  });

  it("does nothing on a canvas without a 2D context", () => {
    vi.mocked(HTMLCanvasElement.prototype.getContext).mockReturnValue(null);
    const stop = mountEmbers(document.createElement("canvas"));
    expect(window.requestAnimationFrame).not.toHaveBeenCalled();
    expect(() => stop()).not.toThrow();
  });

  it("with reduced motion draws no embers and asks for no animation frames", () => {
    reduced = true;
    const canvas = document.createElement("canvas");
    mountEmbers(canvas);
    const ctx = contexts.get(canvas)!;
    expect(ctx.clearRect).toHaveBeenCalledTimes(1);
    expect(ctx.arc).not.toHaveBeenCalled();
    expect(window.requestAnimationFrame).not.toHaveBeenCalled();
  });

  it("keeps the canvas's own pixels small on a large window and stops while the page is hidden", () => {
    const canvas = document.createElement("canvas");
    Object.defineProperty(canvas, "clientWidth", { value: 1920 });
    Object.defineProperty(canvas, "clientHeight", { value: 1080 });
    const stop = mountEmbers(canvas);
    expect(canvas.width * canvas.height).toBeLessThanOrEqual(480 * 160 + 1920);
    expect(canvas.width / canvas.height).toBeCloseTo(1920 / 1080, 1);
    expect(window.requestAnimationFrame).toHaveBeenCalledTimes(1);

    Object.defineProperty(document, "hidden", { value: true, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    expect(window.cancelAnimationFrame).toHaveBeenCalledTimes(1);
    expect(window.requestAnimationFrame).toHaveBeenCalledTimes(1);
    Object.defineProperty(document, "hidden", { value: false, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    expect(window.requestAnimationFrame).toHaveBeenCalledTimes(2);
    stop();
  });

  it("pauses while the window is not focused and starts a burst when it is again", () => {
    const stop = mountEmbers(document.createElement("canvas"));
    expect(window.requestAnimationFrame).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new FocusEvent("blur"));
    expect(window.cancelAnimationFrame).toHaveBeenCalledTimes(1);
    document.dispatchEvent(new Event("visibilitychange"));
    expect(window.requestAnimationFrame).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new FocusEvent("focus"));
    expect(window.requestAnimationFrame).toHaveBeenCalledTimes(2);
    stop();
    window.dispatchEvent(new FocusEvent("blur"));
    window.dispatchEvent(new FocusEvent("focus"));
    expect(window.requestAnimationFrame).toHaveBeenCalledTimes(2);
  });

  it("starts no new burst when the page around it changes but its size and its being in view do not", () => {
    const observed: Record<string, (entries: unknown[]) => void> = {};
    const observer = (kind: string) =>
      class {
        constructor(callback: (entries: unknown[]) => void) {
          observed[kind] = callback;
        }
        observe() {}
        disconnect() {}
      };
    vi.stubGlobal("ResizeObserver", observer("resize"));
    vi.stubGlobal("IntersectionObserver", observer("intersection"));
    try {
      const canvas = document.createElement("canvas");
      let side = 300;
      Object.defineProperty(canvas, "clientWidth", { get: () => side });
      Object.defineProperty(canvas, "clientHeight", { get: () => 100 });
      const stop = mountEmbers(canvas);
      expect(window.requestAnimationFrame).toHaveBeenCalledTimes(1);
      observed.resize!([]);
      observed.intersection!([{ isIntersecting: true }]);
      expect(window.cancelAnimationFrame).not.toHaveBeenCalled();
      expect(window.requestAnimationFrame).toHaveBeenCalledTimes(1);
      side = 400;
      observed.resize!([]);
      expect(window.requestAnimationFrame).toHaveBeenCalledTimes(2);
      observed.intersection!([{ isIntersecting: false }]);
      observed.intersection!([{ isIntersecting: true }]);
      expect(window.requestAnimationFrame).toHaveBeenCalledTimes(3);
      stop();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("animates for a burst after it appears, then keeps its last frame until it appears again", () => {
    const frames: FrameRequestCallback[] = [];
    vi.mocked(window.requestAnimationFrame).mockImplementation((callback) => {
      frames.push(callback);
      return frames.length;
    });
    const stop = mountEmbers(document.createElement("canvas"));
    const run = (now: number) => frames.shift()!(now);
    run(1000);
    run(1000 + kBurstMs / 2);
    expect(frames).toHaveLength(1);
    run(1000 + kBurstMs + 1);
    expect(frames).toHaveLength(0);
    Object.defineProperty(document, "hidden", { value: false, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    expect(frames).toHaveLength(1);
    run(50_000);
    expect(frames).toHaveLength(1);
    stop();
  });

  it("binds present and added canvases once, and stops those that leave the page", async () => {
    document.body.innerHTML = `<div><canvas data-vexa-embers id="a"></canvas><canvas id="plain"></canvas></div>`;
    const stopAll = autoBind(document.body);
    expect([...contexts.keys()].map((c) => c.id)).toEqual(["a"]);
    const wrapper = document.createElement("section");
    wrapper.innerHTML = `<canvas data-vexa-embers id="b"></canvas>`;
    document.body.append(wrapper);
    await Promise.resolve();
    expect([...contexts.keys()].map((c) => c.id)).toEqual(["a", "b"]);
    document.body.append(document.getElementById("a")!);
    await Promise.resolve();
    expect(contexts.size).toBe(2);
    vi.mocked(window.cancelAnimationFrame).mockClear();
    wrapper.remove();
    await Promise.resolve();
    expect(window.cancelAnimationFrame).toHaveBeenCalledTimes(1);
    stopAll();
  });
});
