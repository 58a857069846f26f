// SPDX-License-Identifier: Apache-2.0
// The top view at time t: the states reached at the nearest lattice step, the occupied cells of
// t, the imported vehicles, the ego vehicle on its path, the probes and the marks on request.
V.drawTop = function (view, scene, state) {
  const c = view.context;
  V.clear(view);
  V.topReachable(view, scene, state.t);
  state.vehiclesDrawn = V.topVehicles(view, scene, state.t);
  state.sharedDrawn = V.topOccupied(view, scene, state);
  V.topVehicleIds(view, scene, state.t);
  const place = (n) => [view.px(n.x), view.py(n.y)];
  V.pathLine(c, scene.nodes.map(place), V.PATH_FAINT, 2, [5, 4]);
  const travelled = scene.nodes.filter((n) => n.t <= state.t).map(place);
  const here = V.positionAt(scene.nodes, state.t);
  if (here !== null) travelled.push(place(here));
  V.pathLine(c, travelled, V.PATH, 3, []);
  V.drawEgo(view, scene, state.t, here);
  const { grid, data } = scene;
  c.lineWidth = 2;
  V.disc(c, view.px(data.start[0] * grid.xStep), view.py(data.start[1] * grid.yStep), 8, null,
         '#000000');
  V.goalMark(c, view.px(data.goal[0] * grid.xStep), view.py(data.goal[1] * grid.yStep));
  state.probesDrawn = V.drawProbes(c, scene, place, state.t);
  V.drawNodes(c, scene, place, state);
  c.restore();
  V.axes(view, scene.units, 'x', 'y');
};

// The states reached at the lattice time step nearest to t, summed over the classes.
V.topReachable = function (view, scene, t) {
  const { grid, arrivals } = scene;
  const c = view.context;
  const step = Math.min(grid.nt - 1, Math.max(0, Math.round(t / grid.tStep)));
  for (let y = 0; y < grid.ny; ++y) {
    for (let x = 0; x < grid.nx; ++x) {
      const count = arrivals[(step * grid.ny + y) * grid.nx + x];
      if (count === 0) continue;
      c.fillStyle = V.heatColour(count, scene.bins);
      c.fillRect(view.px((x - 0.5) * grid.xStep), view.py((y + 0.5) * grid.yStep),
                 grid.xStep * view.sx, grid.yStep * view.sy);
    }
  }
};

// Runs of cells (y, x, length) of a layer as rectangles, or outlines.
V.fillRuns = function (view, runs, outline) {
  const c = view.context;
  for (let i = 0; i + 2 < runs.length; i += 3) {
    const x = view.px(runs[i + 1] - 0.5), y = view.py(runs[i] + 0.5);
    const w = Math.max(runs[i + 2] * view.sx, 1), h = Math.max(view.sy, 1);
    // Filled rows overlap by half a pixel, so that no seam shows between them.
    if (outline) c.strokeRect(x, y, w, h);
    else c.fillRect(x, y - 0.25, w, h + 0.5);
  }
};

// The cells occupied at t; with the probe test the disc cells its map leaves empty, outlined,
// and on request the cells its encoding shares, where it holds them (how many it drew).
V.topOccupied = function (view, scene, state) {
  const c = view.context;
  const t = state.t;
  c.fillStyle = '#800026';
  V.fillRuns(view, scene.layers[t], false);
  c.strokeStyle = 'rgba(80,80,80,0.7)';
  c.lineWidth = 0.5;
  V.fillRuns(view, scene.emptyLayers[t], true);
  if (!state.showShared) return 0;
  c.strokeStyle = V.SHARED;
  c.lineWidth = 1.5;
  let drawn = 0;
  for (const s of scene.data.shared_cells) {
    if (s[5] !== t) continue;
    c.strokeRect(view.px(s[3]) - 3, view.py(s[4]) - 3, 6, 6);
    ++drawn;
  }
  return drawn;
};

// The imported vehicles' rectangles at t; how many.
V.topVehicles = function (view, scene, t) {
  const c = view.context;
  const here = scene.vehicles.get(t) || [];
  c.strokeStyle = V.VEHICLE;
  c.fillStyle = 'rgba(107,107,107,0.12)';
  c.lineWidth = 1;
  for (const vehicle of here) {
    c.beginPath();
    vehicle.corners.forEach(([x, y], i) =>
      (i === 0 ? c.moveTo(view.px(x), view.py(y)) : c.lineTo(view.px(x), view.py(y))));
    c.closePath();
    c.fill();
    c.stroke();
  }
  return here.length;
};

// The imported vehicles' ids at t, over the discs that cover them.
V.topVehicleIds = function (view, scene, t) {
  const c = view.context;
  c.font = '10px system-ui, sans-serif';
  c.textAlign = 'center';
  c.lineWidth = 3;
  c.strokeStyle = 'rgba(255,255,255,0.85)';
  c.fillStyle = '#222222';
  for (const vehicle of scene.vehicles.get(t) || []) {
    const [x, y] = vehicle.corners.reduce((a, b) => [a[0] + b[0] / 4, a[1] + b[1] / 4], [0, 0]);
    c.strokeText(vehicle.id, view.px(x), view.py(y) + 3);
    c.fillText(vehicle.id, view.px(x), view.py(y) + 3);
  }
};

// The ego vehicle at t: its swept points at t outlined as a vehicle along its heading (at least
// 14 by 7 pixels), an arrow at its front, and the points themselves, red where the audit finds
// them colliding.
V.drawEgo = function (view, scene, t, here) {
  const points = V.sweptAt(scene, t);
  if (points.length === 0 || here === null) return;
  const c = view.context;
  // The heading in pixels.
  let hx = here.dx * view.sx, hy = -here.dy * view.sy;
  const length = Math.hypot(hx, hy) || 1;
  hx /= length;
  hy /= length;
  const px = points.map(([x, y]) => [view.px(x), view.py(y)]);
  const along = px.map(([x, y]) => x * hx + y * hy), across = px.map(([x, y]) => -x * hy + y * hx);
  const mid = (a) => (Math.min(...a) + Math.max(...a)) / 2;
  const half = Math.max((Math.max(...along) - Math.min(...along)) / 2 + 3, 7);
  const side = Math.max(8 * view.sy, 3.5);
  const ma = mid(along), mc = mid(across);
  const corner = (a, b) => [a * hx - b * hy, a * hy + b * hx];
  const outline = [corner(ma - half, mc - side), corner(ma + half, mc - side),
                   corner(ma + half, mc + side), corner(ma - half, mc + side)];
  c.fillStyle = 'rgba(224,33,138,0.35)';
  c.strokeStyle = V.PATH;
  c.lineWidth = 1.5;
  c.beginPath();
  outline.forEach(([x, y], i) => (i === 0 ? c.moveTo(x, y) : c.lineTo(x, y)));
  c.closePath();
  c.fill();
  c.stroke();
  const tip = corner(ma + half + 7, mc), base1 = corner(ma + half, mc - 4), base2 = corner(ma + half, mc + 4);
  c.fillStyle = V.PATH;
  c.beginPath();
  c.moveTo(tip[0], tip[1]);
  c.lineTo(base1[0], base1[1]);
  c.lineTo(base2[0], base2[1]);
  c.closePath();
  c.fill();
  for (const [x, y] of points) {
    const hit = scene.hits.has(x + ',' + y + ',' + t);
    c.fillStyle = hit ? V.HIT : '#000000';
    const size = hit ? 6 : 3;
    c.fillRect(view.px(x) - size / 2, view.py(y) - size / 2, size, size);
  }
};
