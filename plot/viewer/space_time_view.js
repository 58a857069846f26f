// SPDX-License-Identifier: Apache-2.0
// The space-time view (x against t): the reachable states, the occupied cells of every time, the
// path, the probes and the cursor at t.
V.drawSpaceTime = function (view, scene, state) {
  const { grid } = scene;
  const c = view.context;
  V.clear(view);
  V.spaceTimeReachable(view, scene);
  c.imageSmoothingEnabled = view.sx < 1;
  c.drawImage(scene.xtImage, view.px(-0.5), view.py(grid.tCells + 0.5), (grid.xCells + 1) * view.sx,
              (grid.tCells + 1) * view.sy);
  // Lattice time steps, the path and the cursor.
  c.strokeStyle = 'rgba(0,0,0,0.08)';
  c.lineWidth = 1;
  for (let s = 0; s < grid.nt; ++s) {
    c.beginPath();
    c.moveTo(view.left, view.py(s * grid.tStep) + 0.5);
    c.lineTo(view.left + view.w, view.py(s * grid.tStep) + 0.5);
    c.stroke();
  }
  const place = (n) => [view.px(n.x), view.py(n.t)];
  V.drawProbes(c, scene, place, null);
  V.pathLine(c, scene.nodes.map(place), '#ffffff', 6, []);
  V.pathLine(c, scene.nodes.map(place), V.PATH, 3, []);
  V.drawNodes(c, scene, place, state);
  c.strokeStyle = V.SELECTED;
  c.lineWidth = 1.5;
  c.beginPath();
  c.moveTo(view.left, view.py(state.t));
  c.lineTo(view.left + view.w, view.py(state.t));
  c.stroke();
  c.restore();
  V.axes(view, scene.units, 'x', 't');
};

// The reachable states, summed over y and v (or of one lane), one rectangle per lattice (x, t).
V.spaceTimeReachable = function (view, scene) {
  const { grid } = scene;
  const c = view.context;
  for (let s = 0; s < grid.nt; ++s) {
    for (let x = 0; x < grid.nx; ++x) {
      const count = scene.xtArrivals[s * grid.nx + x];
      if (count === 0) continue;
      c.fillStyle = V.heatColour(count, scene.binsXt);
      c.fillRect(view.px((x - 0.5) * grid.xStep), view.py((s + 0.5) * grid.tStep),
                 grid.xStep * view.sx, grid.tStep * view.sy);
    }
  }
};
