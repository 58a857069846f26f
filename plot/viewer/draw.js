// SPDX-License-Identifier: Apache-2.0
// What both views draw: the frame and axes in the chosen unit, and the marks of the path.
V.clear = function (view) {
  const c = view.context;
  c.clearRect(0, 0, view.width, view.height);
  c.fillStyle = '#fafafa';
  c.fillRect(view.left, view.top, view.w, view.h);
  c.save();
  c.beginPath();
  c.rect(view.left, view.top, view.w, view.h);
  c.clip();
};

// The frame, ticks and axis titles; across and up name the axes ('x', 'y' or 't').
V.axes = function (view, units, across, up) {
  const c = view.context;
  c.strokeStyle = V.INK;
  c.lineWidth = 1;
  c.strokeRect(view.left + 0.5, view.top + 0.5, view.w, view.h);
  c.fillStyle = V.INK;
  c.font = '11px system-ui, sans-serif';
  c.textAlign = 'center';
  const s = view.shown;
  for (const [cell, label] of units.ticks(across, s.a0, s.a1, 10)) {
    const x = view.px(cell);
    c.fillRect(x, view.top + view.h, 1, 5);
    c.fillText(label, x, view.top + view.h + 16);
  }
  c.fillText(units.axis(across), view.left + view.w / 2, view.top + view.h + 32);
  c.textAlign = 'right';
  for (const [cell, label] of units.ticks(up, s.b0, s.b1, 5)) {
    const y = view.py(cell);
    c.fillRect(view.left - 5, y, 5, 1);
    c.fillText(label, view.left - 8, y + 4);
  }
  c.save();
  c.translate(14, view.top + view.h / 2);
  c.rotate(-Math.PI / 2);
  c.textAlign = 'center';
  c.fillText(units.axis(up), 0, 0);
  c.restore();
};

V.disc = function (c, x, y, r, fill, stroke) {
  c.beginPath();
  c.arc(x, y, r, 0, 2 * Math.PI);
  if (fill) {
    c.fillStyle = fill;
    c.fill();
  }
  if (stroke) {
    c.strokeStyle = stroke;
    c.stroke();
  }
};

V.pathLine = function (c, points, colour, width, dash) {
  if (points.length < 2) return;
  c.setLineDash(dash);
  c.strokeStyle = colour;
  c.lineWidth = width;
  c.lineJoin = 'round';
  c.beginPath();
  points.forEach(([x, y], i) => (i === 0 ? c.moveTo(x, y) : c.lineTo(x, y)));
  c.stroke();
  c.setLineDash([]);
};

V.goalMark = function (c, x, y) {
  c.strokeStyle = '#000000';
  c.lineWidth = 2;
  c.beginPath();
  c.moveTo(x, y - 9);
  c.lineTo(x + 9, y);
  c.lineTo(x, y + 9);
  c.lineTo(x - 9, y);
  c.closePath();
  c.stroke();
};

// The path's nodes: solid up to t, faint after; the hovered one larger, the selected one ringed
// in blue, a colliding step's node ringed in red.
V.drawNodes = function (c, scene, place, state) {
  scene.nodes.forEach((node, i) => {
    const [x, y] = place(node);
    c.lineWidth = 1.5;
    V.disc(c, x, y, i === state.hovered ? 6.5 : 4.5, node.t > state.t ? V.PATH_FAINT : V.PATH,
           '#ffffff');
    if (node.collides) {
      c.lineWidth = 2;
      V.disc(c, x, y, 8, null, '#d00000');
    }
    if (i === state.selected) {
      c.lineWidth = 2.5;
      c.setLineDash([3, 2]);
      V.disc(c, x, y, 11, null, V.SELECTED);
      c.setLineDash([]);
    }
  });
};

// The start's probes: a cross at each, bold at time t (at every time when t is null), faint at
// other times; returns how many are bold.
V.drawProbes = function (c, scene, place, t) {
  let drawn = 0;
  c.strokeStyle = V.PROBE;
  for (const probe of scene.probes) {
    const now = t === null || probe.t === t;
    const [x, y] = place(probe);
    const r = now ? 4 : 2.5;
    c.globalAlpha = now ? 1 : 0.3;
    c.lineWidth = now ? 2 : 1;
    c.beginPath();
    c.moveTo(x - r, y - r);
    c.lineTo(x + r, y + r);
    c.moveTo(x + r, y - r);
    c.lineTo(x - r, y + r);
    c.stroke();
    drawn += now ? 1 : 0;
  }
  c.globalAlpha = 1;
  return drawn;
};
