// SPDX-License-Identifier: Apache-2.0
// A view: a canvas with a plot rectangle, the whole extent of its two axes in collision cells and
// the part of it shown, which the wheel, a drag and the keys zoom and pan. A round view keeps
// the same cells per pixel across and up once zoomed so far that the whole height fits, so that
// discs are round.
V.makeView = function (canvas, width, height, full, round) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  const context = canvas.getContext('2d');
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  const left = 60, right = 12, top = 8, bottom = 38;
  const view = {
    canvas, context, width, height, left, top, w: width - left - right, h: height - top - bottom,
    full, round, shown: Object.assign({}, full),
  };
  view.px = (a) => left + ((a - view.shown.a0) / (view.shown.a1 - view.shown.a0)) * view.w;
  view.py = (b) => top + ((view.shown.b1 - b) / (view.shown.b1 - view.shown.b0)) * view.h;
  V.fitShown(view);
  return view;
};

// Keeps [lo, lo + span] inside [min, max]; returns the new low end.
V.clampRange = function (lo, span, min, max) {
  return Math.min(Math.max(lo, min), max - span);
};

// The shown part kept inside the whole, its up span following the rule of round views, and the
// scales updated.
V.fitShown = function (view) {
  const { full, shown } = view;
  const spanA = Math.min(shown.a1 - shown.a0, full.a1 - full.a0);
  shown.a0 = V.clampRange(shown.a0, spanA, full.a0, full.a1);
  shown.a1 = shown.a0 + spanA;
  let spanB = Math.min(shown.b1 - shown.b0, full.b1 - full.b0);
  if (view.round) spanB = Math.min(full.b1 - full.b0, (spanA / view.w) * view.h);
  const middle = (shown.b0 + shown.b1) / 2;
  shown.b0 = V.clampRange(middle - spanB / 2, spanB, full.b0, full.b1);
  shown.b1 = shown.b0 + spanB;
  view.sx = view.w / spanA;
  view.sy = view.h / spanB;
};

// Zooms by factor (above 1: in) about the pixel (mx, my) of the canvas.
V.zoomAt = function (view, factor, mx, my) {
  const { shown, full } = view;
  const a = shown.a0 + ((mx - view.left) / view.w) * (shown.a1 - shown.a0);
  const b = shown.b1 - ((my - view.top) / view.h) * (shown.b1 - shown.b0);
  const spanA = Math.min(Math.max((shown.a1 - shown.a0) / factor, 20), full.a1 - full.a0);
  const f = spanA / (shown.a1 - shown.a0);
  shown.a0 = a - (a - shown.a0) * f;
  shown.a1 = shown.a0 + spanA;
  if (!view.round) {
    const spanB = Math.min(Math.max((shown.b1 - shown.b0) / factor, 4), full.b1 - full.b0);
    const g = spanB / (shown.b1 - shown.b0);
    shown.b0 = b - (b - shown.b0) * g;
    shown.b1 = shown.b0 + spanB;
  }
  V.fitShown(view);
};

// Pans by a drag of (dx, dy) pixels.
V.panBy = function (view, dx, dy) {
  const { shown } = view;
  const da = (dx / view.w) * (shown.a1 - shown.a0), db = (dy / view.h) * (shown.b1 - shown.b0);
  shown.a0 -= da;
  shown.a1 -= da;
  shown.b0 += db;
  shown.b1 += db;
  V.fitShown(view);
};

V.resetView = function (view) {
  view.shown = Object.assign({}, view.full);
  V.fitShown(view);
};

V.zoomed = function (view) {
  const { shown, full } = view;
  return shown.a0 !== full.a0 || shown.a1 !== full.a1 || shown.b0 !== full.b0 ||
      shown.b1 !== full.b1;
};

// The shown part in whole cells, "a0 a1 b0 b1", for the page's state.
V.extent = function (view) {
  const s = view.shown;
  return [s.a0, s.a1, s.b0, s.b1].map((v) => Math.round(v)).join(' ');
};

// Wheel and drag on a view's canvas; changed() redraws.
V.watchZoom = function (view, changed) {
  const canvas = view.canvas;
  canvas.addEventListener('wheel', (event) => {
    const box = canvas.getBoundingClientRect();
    V.zoomAt(view, event.deltaY < 0 ? 1.25 : 0.8, event.clientX - box.left,
             event.clientY - box.top);
    event.preventDefault();
    changed();
  }, { passive: false });
  let drag = null;
  canvas.addEventListener('mousedown', (event) => {
    drag = { x: event.clientX, y: event.clientY, moved: false };
  });
  window.addEventListener('mouseup', () => {
    if (drag && drag.moved) view.justDragged = true;
    drag = null;
  });
  window.addEventListener('mousemove', (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
    if (Math.abs(dx) + Math.abs(dy) < 2) return;
    drag.moved = true;
    drag.x = event.clientX;
    drag.y = event.clientY;
    V.panBy(view, dx, dy);
    changed();
  });
};
