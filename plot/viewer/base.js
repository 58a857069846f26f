// SPDX-License-Identifier: Apache-2.0
// Shared by every module of the viewer: errors shown on the page, decoding, colours and text.
V.PATH = '#e0218a';
V.PATH_FAINT = '#f4b6d6';
V.INK = '#333333';
V.SELECTED = '#0050d0';
V.PROBE = '#0050d0';
V.SHARED = '#008b8b';
V.VEHICLE = '#6b6b6b';
V.HIT = '#ff2020';
V.HEAT_LOW = [222, 235, 247];
V.HEAT_HIGH = [66, 146, 198];

V.showError = function (message) {
  document.body.dataset.viewerError = message;
  const box = document.getElementById('viewer-error');
  box.textContent = 'Viewer error: ' + message;
  box.hidden = false;
};
window.addEventListener('error', (event) => V.showError(String(event.message)));

V.bytesOf = function (base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
};

// Runs (y, x, length) of a layer from little-endian 16-bit triples.
V.runsOf = function (base64) {
  const bytes = V.bytesOf(base64);
  const runs = new Uint16Array(bytes.length / 2);
  for (let i = 0; i < runs.length; ++i) runs[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
  return runs;
};

V.mix = function (a, b, f) {
  return a.map((v, i) => Math.round(v + (b[i] - v) * f));
};
V.rgb = function (c) {
  return 'rgb(' + c[0] + ',' + c[1] + ',' + c[2] + ')';
};
// Yellow at t 0 through orange to dark red at the last cell, as in the SVG picture.
V.timeColour = function (t, last) {
  const early = [255, 224, 102], middle = [240, 128, 48], late = [128, 0, 38];
  const half = last / 2;
  if (t <= half) return V.mix(early, middle, Math.max(t, 0) / half);
  return V.mix(middle, late, Math.min((t - half) / (last - half), 1));
};
V.heatColour = function (count, bins) {
  const bin = Math.floor(Math.log2(count));
  return V.rgb(V.mix(V.HEAT_LOW, V.HEAT_HIGH, bins <= 1 ? 0.5 : bin / (bins - 1)));
};

V.escapeHtml = function (text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
};
V.count = function (n, noun) {
  return n + ' ' + noun + (n === 1 ? '' : 's');
};
V.signed = function (n) {
  return n > 0 ? '+' + n : String(n);
};
