// SPDX-License-Identifier: Apache-2.0
// The scene decoded from the page's data: the grid, the occupancy per time cell, the arrivals,
// the path's nodes with their moves and the audit's verdicts, the start's probes and the
// imported vehicles.
V.setup = function (data) {
  const g = data.grid;
  const grid = {
    xCells: g[0], yCells: g[1], tCells: g[2], xStep: g[3], yStep: g[4], tStep: g[5],
    xPrinted: g[6], yPrinted: g[7], tPrinted: g[8], nx: g[9], ny: g[10], nt: g[11],
  };
  const arrivals = V.bytesOf(data.arrivals_tyx);
  let most = 0;
  for (const a of arrivals) most = Math.max(most, a);
  const scene = {
    data, grid, arrivals,
    units: V.makeUnits(data.units),
    layers: data.occupancy.map(V.runsOf),
    emptyLayers: data.empty_cells.map(V.runsOf),
    nodes: V.pathNodes(data, grid),
    hits: V.auditHits(data),
    probes: V.startProbes(data),
    vehicles: V.vehiclesByTime(data),
    bins: most === 0 ? 1 : Math.floor(Math.log2(most)) + 1,
  };
  V.chooseLane(scene, -1);
  return scene;
};

// The path's nodes, start first, in collision cells.
V.pathNodes = function (data, grid) {
  return data.path.map((n) => ({
    raw: n, x: n.lattice[0] * grid.xStep, y: n.lattice[1] * grid.yStep,
    t: n.lattice[2] * grid.tStep,
    collides: n.audit !== null && n.audit !== undefined && n.audit.collides === true,
  }));
};

// The swept points that the audit finds colliding, as "x,y,t" keys.
V.auditHits = function (data) {
  const hits = new Set();
  for (const node of data.path) {
    const points = node.audit && node.audit.hits ? node.audit.hits : [];
    for (let i = 0; i + 2 < points.length; i += 3) {
      hits.add(points[i] + ',' + points[i + 1] + ',' + points[i + 2]);
    }
  }
  return hits;
};

// Each probe of the start's moves: {x, y, t, refused}.
V.startProbes = function (data) {
  const probes = [];
  for (const move of data.start_probes) {
    for (let i = 5; i + 2 < move.length; i += 3) {
      probes.push({ x: move[i], y: move[i + 1], t: move[i + 2], refused: move[4] === 1 });
    }
  }
  return probes;
};

// The imported vehicles' rectangles per time cell: {id, corners: [[x, y] x 4]}.
V.vehiclesByTime = function (data) {
  const byTime = new Map();
  if (!data.imported) return byTime;
  for (const vehicle of data.imported.vehicles) {
    for (const state of vehicle.states) {
      const corners = [];
      for (let i = 1; i + 1 < state.length; i += 2) corners.push([state[i], state[i + 1]]);
      if (!byTime.has(state[0])) byTime.set(state[0], []);
      byTime.get(state[0]).push({ id: vehicle.id, corners });
    }
  }
  return byTime;
};

// The space-time view shows every lane (lane -1) or one: the cells within half a lane of its
// centre and the states of that lattice y.
V.chooseLane = function (scene, lane) {
  const grid = scene.grid;
  const xt = new Uint16Array(grid.nt * grid.nx);
  for (let t = 0; t < grid.nt; ++t) {
    for (let y = 0; y < grid.ny; ++y) {
      if (lane >= 0 && y !== lane) continue;
      for (let x = 0; x < grid.nx; ++x) {
        xt[t * grid.nx + x] += scene.arrivals[(t * grid.ny + y) * grid.nx + x];
      }
    }
  }
  let most = 0;
  for (const a of xt) most = Math.max(most, a);
  scene.lane = lane;
  scene.xtArrivals = xt;
  scene.binsXt = most === 0 ? 1 : Math.floor(Math.log2(most)) + 1;
  scene.xtImage = V.spaceTimeImage(scene, lane);
};

// An offscreen image of the x-t projection of the occupied cells, one pixel per cell.
V.spaceTimeImage = function (scene, lane) {
  const { grid, layers } = scene;
  const canvas = document.createElement('canvas');
  canvas.width = grid.xCells + 1;
  canvas.height = grid.tCells + 1;
  const context = canvas.getContext('2d');
  const image = context.createImageData(canvas.width, canvas.height);
  for (let t = 0; t <= grid.tCells; ++t) {
    const colour = V.timeColour(t, grid.tCells);
    const row = (grid.tCells - t) * canvas.width;
    const runs = layers[t];
    for (let i = 0; i + 2 < runs.length; i += 3) {
      if (lane >= 0 && Math.abs(runs[i] - lane * grid.yStep) > grid.yStep / 2) continue;
      for (let x = runs[i + 1]; x < runs[i + 1] + runs[i + 2]; ++x) {
        const at = 4 * (row + x);
        image.data.set([colour[0], colour[1], colour[2], 255], at);
      }
    }
  }
  context.putImageData(image, 0, 0);
  return canvas;
};

// Where the path's vehicle is at t (cells), between two nodes (straight), with its heading
// (dx, dy in cells per time cell), or null outside the path.
V.positionAt = function (nodes, t) {
  for (let i = 0; i + 1 < nodes.length; ++i) {
    const a = nodes[i], b = nodes[i + 1];
    if (t < a.t || t > b.t) continue;
    const f = (t - a.t) / (b.t - a.t);
    return { x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f, dx: b.x - a.x, dy: b.y - a.y,
             step: i };
  }
  return null;
};

// The swept points of the path at time cell t: [x, y] each.
V.sweptAt = function (scene, t) {
  const points = [];
  for (const node of scene.nodes) {
    const swept = node.raw.swept;
    for (let i = 0; i + 2 < swept.length; i += 3) {
      if (swept[i + 2] === t) points.push([swept[i], swept[i + 1]]);
    }
  }
  return points;
};
