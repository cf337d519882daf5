// Put by the engine tests' server in front of the page's own scripts. It holds the program's 10 ms waits
// (SDL_Delay at the end of each pass, a setTimeout under Emscripten's ASYNCIFY) until the test lets them
// go one at a time, so that the canvas shows exactly the frame the test asks for. It also writes down,
// as console lines the test reads without running anything in the page, what the sound and the line
// under the canvas were when the first frame was shown: in some drivers every script that the test runs
// in the page counts as a user gesture, which would let the sound start without a click.
"use strict";
(function () {
  const WAIT_MS = 10;
  const realSetTimeout = window.setTimeout;
  const heldWaits = [];
  const clock = {
    waits: 0,  // the 10 ms waits begun so far: after frame k is drawn there have been k + 1
    held: 0,  // the waits begun and not let go yet
    notes: [],
    // Lets the oldest held wait end now: the program draws its next frame and begins its next wait
    // before this returns.
    step() {
      const wakeUp = heldWaits.shift();
      if (!wakeUp) throw new Error("no wait is held");
      clock.held = heldWaits.length;
      wakeUp();
      return { waits: clock.waits, held: clock.held };
    },
  };
  window.q47TestClock = clock;

  function note(text) {
    clock.notes.push(text);
    console.log("q47-test: " + text);
  }

  function activated() {
    return navigator.userActivation ? String(navigator.userActivation.hasBeenActive) : "unknown";
  }

  window.setTimeout = function (callback, delay, ...args) {
    if (delay !== WAIT_MS || typeof callback !== "function") return realSetTimeout.call(window, callback, delay, ...args);
    clock.waits += 1;
    heldWaits.push(() => callback(...args));
    clock.held = heldWaits.length;
    if (clock.waits === 1) {
      const sdl = window.Module && window.Module.SDL2;
      const audio = sdl && sdl.audioContext ? sdl.audioContext.state : "none";
      const status = document.getElementById("status");
      note(`first frame: audio ${audio}; activated ${activated()}; status "${status ? status.textContent : ""}"`);
    }
    // Never handed to the browser, so never ends by itself; clearing it is harmless.
    return -clock.waits;
  };

  // Every audio context that the page makes, with its state when made and each change after.
  const RealAudioContext = window.AudioContext;
  if (RealAudioContext) {
    window.AudioContext = class extends RealAudioContext {
      constructor(...args) {
        super(...args);
        note(`audio context made: ${this.state}; activated ${activated()}`);
        this.addEventListener("statechange", () => note(`audio context ${this.state}; activated ${activated()}`));
      }
    };
  }
})();
