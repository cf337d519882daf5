// The arithmetic of sharp pixels that the demo page and the lesson share: a canvas is shown at a scale at
// which each of its pixels is a whole square block of the screen's pixels, from a corner on a whole screen
// pixel. Each page puts this script in itself when it is made, and places its own canvases with it.
"use strict";
window.q47ScreenPixels = Object.freeze({
  // The fewest whole CSS pixels that make whole screen pixels: 1 at a ratio of 2, 4 at 1.25, 8 at 2.625.
  wholeScreenPixels(ratio) {
    for (let step = 1; step <= 20; ++step) {
      if (Math.abs(step * ratio - Math.round(step * ratio)) < 1e-6) return step;
    }
    return 1;
  },

  // The largest scale, in CSS pixels for a canvas pixel, at which a canvas pixel is a whole block of
  // screen pixels and that fits the room (the largest scale that fits, in the same unit): at a ratio of
  // 1.5, blocks of 3 screen pixels are 2 CSS pixels. Only a room too small for blocks of one gets the
  // nearest neighbour's uneven ones. A little slack, so that a room of exactly four blocks is not taken
  // for 3.9999.
  blockScale(room, ratio) {
    const block = Math.floor(room * ratio + 1e-6);
    return block >= 1 ? block / ratio : room;
  },

  // Calls fit again whenever the device pixel ratio changes: browser zoom and a move to another screen
  // change it, often without a resize.
  onRatioChange(fit) {
    const watch = () => {
      const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
      query.addEventListener("change", function changed() {
        query.removeEventListener("change", changed);
        fit();
        watch();
      });
    };
    watch();
  },
});
