// Preact runs effects after the next paint: a frame, or a 100 ms timer that then cancels the
// frame. jsdom paints no frames, and such a timer left when a test file ends fires after the
// environment, and its cancelAnimationFrame, is gone. Here effects run on the next task instead.
import { options } from "preact";

options.requestAnimationFrame = (callback) => {
  setTimeout(callback, 0);
};

// jsdom has no media queries; the chart library asks for the pixel ratio's one when it loads.
if (typeof window.matchMedia !== "function") {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addEventListener: () => {},
      removeEventListener: () => {},
      addListener: () => {},
      removeListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}
