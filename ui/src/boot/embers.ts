// ui/src/boot/embers.ts - the "embers" canvas animation (rising sparks) and its automatic binding.
//
// `mountEmbers` animates one canvas at no more than 20 frames a second for `kBurstMs` after it
// appears (mounted, shown again, resized), then keeps its last frame: a screen left alone costs
// nothing, which a software-rendered web view needs (every frame is a repaint; measured by
// e2e/idle_cpu.mjs). It pauses while the page is hidden (a hidden or minimised window), while the
// window is not focused (a new burst when it is again) or the canvas is off-screen; under reduced
// motion it draws nothing. The canvas's own pixels are capped
// at `kMaxBackingPixels` and scaled up by the page, so a frame costs the same on any window size. `autoBind` mounts every canvas with
// "data-vexa-embers" below a root, now or added later, and stops those that leave the document; it
// only examines added elements.

const kParticles = 22;
const kFrameMs = 1000 / 20;
const kMaxStepS = 0.1;
const kMaxBackingPixels = 480 * 160;
export const kBurstMs = 6000;

interface Particle {
  x: number;
  y: number;
  radius: number;
  speed: number;
  phase: number;
  alpha: number;
}

function makeParticle(width: number, y: number): Particle {
  return {
    x: Math.random() * width,
    y,
    radius: 0.6 + Math.random() * 1.8,
    speed: 6 + Math.random() * 16,
    phase: Math.random() * 2 * Math.PI,
    alpha: 0.25 + Math.random() * 0.6,
  };
}

export function mountEmbers(canvas: HTMLCanvasElement): () => void {
  const ctx = canvas.getContext("2d");
  if (ctx === null) {
    return () => {};
  }
  const motion = window.matchMedia?.("(prefers-reduced-motion: reduce)");
  let width = 1; // in CSS pixels; the backing store may be smaller
  let height = 1;
  let particles: Particle[] = [];
  let frame = 0;
  let lastDrawn = 0;
  let lastTime = 0;
  let burstStart = 0; // 0: the next frame starts a burst
  let onScreen = true;
  // The page starts focused as far as the embers know; a "blur" pauses them until "focus".
  let focused = true;

  const resize = () => {
    width = Math.max(1, canvas.clientWidth);
    height = Math.max(1, canvas.clientHeight);
    const scale = Math.min(1, Math.sqrt(kMaxBackingPixels / (width * height)));
    canvas.width = Math.max(1, Math.round(width * scale));
    canvas.height = Math.max(1, Math.round(height * scale));
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    particles = Array.from({ length: kParticles }, () => makeParticle(width, Math.random() * height));
  };

  const draw = (stepS: number) => {
    ctx.clearRect(0, 0, width, height);
    for (let i = 0; i < particles.length; i++) {
      let p = particles[i]!;
      p.y -= p.speed * stepS;
      p.phase += 1.4 * stepS;
      p.x += 6 * Math.sin(p.phase) * stepS;
      if (p.y < -6) {
        p = makeParticle(width, height + 6);
        particles[i] = p;
      }
      const fade = Math.min(1, p.y / (height / 2 + 1));
      ctx.globalAlpha = Math.max(0, p.alpha * (0.35 + 0.65 * fade));
      ctx.fillStyle = p.radius > 1.7 ? "#ffe08a" : "#e3a93b";
      ctx.beginPath();
      ctx.arc(p.x, p.y, p.radius, 0, 2 * Math.PI);
      ctx.fill();
    }
    ctx.globalAlpha = 1;
  };

  const tick = (now: number) => {
    frame = 0;
    if (burstStart === 0) {
      burstStart = now;
    } else if (now - burstStart > kBurstMs) {
      return;
    }
    if (now - lastDrawn >= kFrameMs) {
      const stepS = lastTime === 0 ? 0 : Math.min(kMaxStepS, (now - lastTime) / 1000);
      lastTime = now;
      lastDrawn = now;
      draw(stepS);
    }
    schedule();
  };

  const schedule = () => {
    if (frame !== 0) {
      return;
    }
    if (document.hidden || !onScreen || !focused) {
      return;
    }
    if (motion?.matches) {
      ctx.clearRect(0, 0, width, height);
      return;
    }
    frame = requestAnimationFrame(tick);
  };

  const stopFrames = () => {
    if (frame !== 0) {
      cancelAnimationFrame(frame);
      frame = 0;
    }
    lastTime = 0;
  };

  const update = () => {
    stopFrames();
    burstStart = 0;
    schedule();
  };
  const onFocus = (event: FocusEvent) => {
    focused = event.type === "focus";
    update();
  };

  resize();
  const resizeObserver =
    typeof ResizeObserver === "undefined"
      ? null
      : new ResizeObserver(() => {
          // Only a new size starts a burst: a page whose content keeps changing (a live's
          // lists) must not keep the embers moving.
          if (Math.max(1, canvas.clientWidth) === width && Math.max(1, canvas.clientHeight) === height) {
            return;
          }
          resize();
          update();
        });
  resizeObserver?.observe(canvas);
  const visibilityObserver =
    typeof IntersectionObserver === "undefined"
      ? null
      : new IntersectionObserver((entries) => {
          const now = entries.some((entry) => entry.isIntersecting);
          if (now === onScreen) {
            return;
          }
          onScreen = now;
          update();
        });
  visibilityObserver?.observe(canvas);
  document.addEventListener("visibilitychange", update);
  window.addEventListener("blur", onFocus);
  window.addEventListener("focus", onFocus);
  motion?.addEventListener?.("change", update);
  schedule();

  return () => {
    stopFrames();
    resizeObserver?.disconnect();
    visibilityObserver?.disconnect();
    document.removeEventListener("visibilitychange", update);
    window.removeEventListener("blur", onFocus);
    window.removeEventListener("focus", onFocus);
    motion?.removeEventListener?.("change", update);
  };
}

const kSelector = "canvas[data-vexa-embers]";

export function autoBind(root: Element = document.body): () => void {
  const mounted = new Map<HTMLCanvasElement, () => void>();
  const mount = (canvas: HTMLCanvasElement) => {
    if (!mounted.has(canvas)) {
      mounted.set(canvas, mountEmbers(canvas));
    }
  };
  const examine = (element: Element) => {
    if (element instanceof HTMLCanvasElement && element.hasAttribute("data-vexa-embers")) {
      mount(element);
      return;
    }
    if (element.childElementCount > 0) {
      element.querySelectorAll<HTMLCanvasElement>(kSelector).forEach(mount);
    }
  };
  examine(root);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      record.addedNodes.forEach((node) => {
        if (node instanceof Element) {
          examine(node);
        }
      });
    }
    for (const [canvas, stop] of mounted) {
      if (!canvas.isConnected) {
        stop();
        mounted.delete(canvas);
      }
    }
  });
  observer.observe(root, { childList: true, subtree: true });
  return () => {
    observer.disconnect();
    mounted.forEach((stop) => stop());
    mounted.clear();
  };
}
