// SPDX-License-Identifier: MIT
// The demo's page in a frame, with this page's load held (the server answers /hold only once
// /release is asked for) until the demo has drawn enough frames for its spiral to show: a browser
// that takes its screenshot at the load then shows the band and a picture.
function releaseWhenDrawn() {
  var page = document.getElementById('page').contentWindow;
  if (page && page.kelvarinePage && (page.kelvarinePage.frames >= 200 || page.kelvarinePage.problem)) {
    fetch('/release');
    return;
  }
  setTimeout(releaseWhenDrawn, 20);
}
releaseWhenDrawn();
