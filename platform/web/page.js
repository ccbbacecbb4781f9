// SPDX-License-Identifier: MIT
// The page around the demo, run before the WebAssembly module starts: the canvas it draws on, the
// timer that steps its frames (each frame's work, then the pause its sleep asked for: the
// desktop's pace, never the display's, and never a burst of frames to catch up after the browser
// held back a hidden tab's timers), full screen on a double click, the F key or the button, and
// one plain sentence in place of the canvas when the demo cannot run. kelvarinePage counts the
// frames and their work for the tests and the benchmarks.
var kelvarinePage = {
  frames: 0,               // frames drawn
  workMilliseconds: 0,     // their work, added up (performance.now())
  recentWork: [],          // the work of each of the last 500 frames, in milliseconds
  firstPictureAt: -1,      // performance.now() when the first frame was shown
  problem: '',             // the sentence shown when the demo cannot run
  deviceSize: null         // the canvas's size in device pixels, where the browser tells it
};

var Module = {
  canvas: document.getElementById('picture'),
  print: function () {},
  printErr: function () {},
  onAbort: function () {
    kelvarineShowProblemText('Kelvarine could not start: its WebAssembly file did not load.');
  },
  postRun: [function () { kelvarineStepFrame(); }]
};

function kelvarineShowProblemText(text) {
  if (kelvarinePage.problem !== '') return;
  kelvarinePage.problem = text;
  var problem = document.getElementById('problem');
  problem.textContent = text;
  problem.hidden = false;
  document.getElementById('picture').hidden = true;
  document.getElementById('about').hidden = true;
}

function kelvarineStepFrame() {
  var start = performance.now();
  var pause;
  try {
    pause = Module._kelvarineFrame();
  } catch (error) {
    kelvarineShowProblemText('Kelvarine stopped on an error: ' + error.message + '.');
    return;
  }
  if (pause < 0) return;
  var end = performance.now();
  kelvarinePage.workMilliseconds += end - start;
  kelvarinePage.recentWork[kelvarinePage.frames % 500] = end - start;
  if (kelvarinePage.frames++ === 0) kelvarinePage.firstPictureAt = end;
  setTimeout(kelvarineStepFrame, pause);
}

function kelvarineToggleFullScreen() {
  var canvas = document.getElementById('picture');
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (canvas.requestFullscreen && !canvas.hidden) {
    canvas.requestFullscreen().catch(function () {});
  }
}

(function () {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    kelvarineShowProblemText('Kelvarine needs WebAssembly, which this browser does not run.');
    return;
  }
  var canvas = document.getElementById('picture');
  // The canvas's exact size in device pixels, as the browser lays it out (at any zoom, in full
  // screen), so that its image is shown pixel for pixel.
  if (typeof ResizeObserver === 'function') {
    try {
      new ResizeObserver(function (entries) {
        var size = entries[entries.length - 1].devicePixelContentBoxSize;
        if (size && size[0]) kelvarinePage.deviceSize = [size[0].inlineSize, size[0].blockSize];
      }).observe(canvas, { box: 'device-pixel-content-box' });
    } catch (error) {
      kelvarinePage.deviceSize = null;
    }
  }
  canvas.addEventListener('dblclick', kelvarineToggleFullScreen);
  document.getElementById('full').addEventListener('click', kelvarineToggleFullScreen);
  document.addEventListener('keydown', function (event) {
    if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.altKey &&
        !event.metaKey && !event.repeat) {
      kelvarineToggleFullScreen();
    }
  });
})();
