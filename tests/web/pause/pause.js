// SPDX-License-Identifier: MIT
// A page that only pauses: the page's frame timer with no work in its frames, the pace that the
// demo's page is held to.
var kelvarinePage = { frames: 0, problem: '' };
function pauseOnly() {
  kelvarinePage.frames++;
  setTimeout(pauseOnly, 20);
}
pauseOnly();
