// SPDX-License-Identifier: MIT
// What the web backend (platform/web/web_window.cpp) calls in the page: the canvas's size in
// device pixels, the putting of a laid-out image on it, and a sentence in its place.
mergeInto(LibraryManager.library, {
  kelvarinePageArea: function (area) {
    var canvas = Module.canvas;
    var ratio = window.devicePixelRatio || 1;
    var size = kelvarinePage.deviceSize ||
               [Math.round(canvas.clientWidth * ratio), Math.round(canvas.clientHeight * ratio)];
    HEAP32[area >> 2] = size[0];
    HEAP32[(area >> 2) + 1] = size[1];
    HEAP32[(area >> 2) + 2] = document.fullscreenElement === canvas ? 1 : 0;
  },
  kelvarineShowImage: function (image, imageWidth, imageHeight, left, top, width, height) {
    var canvas = Module.canvas;
    if (canvas.width !== imageWidth || canvas.height !== imageHeight) {
      canvas.width = imageWidth;
      canvas.height = imageHeight;
      Module.kelvarineContext = null;
    }
    if (!Module.kelvarineContext) {
      Module.kelvarineContext = canvas.getContext('2d', { alpha: false });
    }
    // The image over the module's memory, made again when it moved or the memory grew.
    var shown = Module.kelvarineImage;
    if (!shown || shown.pixels !== image || shown.data.data.buffer !== HEAPU8.buffer ||
        shown.data.width !== imageWidth || shown.data.height !== imageHeight) {
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, image, imageWidth * imageHeight * 4);
      shown = { pixels: image, data: new ImageData(pixels, imageWidth, imageHeight) };
      Module.kelvarineImage = shown;
    }
    Module.kelvarineContext.putImageData(shown.data, 0, 0, left, top, width, height);
  },
  kelvarineShowProblem: function (text) {
    kelvarineShowProblemText(UTF8ToString(text));
  }
});
