// SPDX-License-Identifier: Apache-2.0
// The page's controls: the time slider and player, the address (#t=T in the chosen unit,
// &node=K, &lane=L, &zoom=X0..X1), the keys, zoom and pan, hover and selection.
V.main = function () {
  const data = JSON.parse(document.getElementById('scene-data').textContent);
  const scene = V.setup(data);
  const page = V.pageOf(scene);
  V.fillHeader(scene);
  V.fillLegend(scene);
  page.rows = V.fillSteps(scene);
  V.watchControls(page);
  V.watchKeys(page);
  V.watchPointer(page);
  window.addEventListener('hashchange', () => V.readAddress(page));
  V.setTime(page, 0, false);
  V.readAddress(page);
  document.body.dataset.viewerReady = 'true';
};

// The page's state, controls and views.
V.pageOf = function (scene) {
  const grid = scene.grid;
  const byId = (id) => document.getElementById(id);
  const page = {
    scene, grid, rows: [], timer: null,
    state: { t: 0, hovered: -1, selected: -1, showShared: false, indices: false, probesDrawn: 0,
             vehiclesDrawn: 0, sharedDrawn: 0 },
    slider: byId('time'), label: byId('time-label'), play: byId('play'), lane: byId('lane'),
    details: byId('details'), tooltip: byId('tooltip'),
  };
  page.slider.max = String(grid.tCells);
  for (let y = 0; y < grid.ny; ++y) {
    const option = document.createElement('option');
    option.value = String(y);
    option.textContent = 'lane ' + y + ' (y ' + scene.units.number(scene.units.y(y * grid.yStep)) + ')';
    page.lane.appendChild(option);
  }
  const across = { a0: -0.5 * grid.xStep, a1: (grid.nx - 0.5) * grid.xStep };
  page.top = V.makeView(byId('top-view'), 1040, 250,
                        Object.assign({ b0: -0.5 * grid.yStep, b1: (grid.ny - 0.5) * grid.yStep }, across),
                        true);
  page.spaceTime = V.makeView(byId('space-time-view'), 1040, 440,
                              Object.assign({ b0: -4, b1: grid.tCells + 4 }, across), false);
  return page;
};

V.draw = function (page) {
  const { scene, state, grid } = page;
  V.drawTop(page.top, scene, state);
  V.drawSpaceTime(page.spaceTime, scene, state);
  const u = scene.units;
  page.label.textContent = u.timeLabel(state.t) + (state.t % grid.tStep === 0 ? ' (a lattice step)' : '');
  page.slider.setAttribute('aria-valuetext', u.timeLabel(state.t));
  const step = Math.min(grid.nt - 1, Math.round(state.t / grid.tStep));
  document.getElementById('top-title').textContent = 'Top view: x against y at ' +
      u.timeLabel(state.t) + ' (obstacles at ' + u.timeLabel(state.t) + '; states reached at ' +
      u.timeLabel(step * grid.tStep) + ')';
  page.rows.forEach((row, i) => {
    const nodes = scene.nodes;
    row.classList.toggle('current', nodes[i].t <= state.t &&
                         (i + 1 === nodes.length || nodes[i + 1].t > state.t));
    row.classList.toggle('selected', i === state.selected);
  });
  const body = document.body.dataset;
  body.viewerT = String(state.t);
  body.sliderT = page.slider.value;
  body.timeLabel = page.label.textContent;
  body.topExtent = V.extent(page.top);
  body.spaceTimeExtent = V.extent(page.spaceTime);
  body.probesDrawn = String(state.probesDrawn);
  body.vehiclesDrawn = String(state.vehiclesDrawn);
  body.sharedDrawn = String(state.sharedDrawn);
  // Pixels per cell across over pixels per cell up: 1 where discs are round.
  body.topAspect = (page.top.sx / page.top.sy).toFixed(3);
};

// "#t=T" in the chosen unit, "&node=K" (the path's K-th node, from 1, in the panel), "&lane=L"
// (the lane of the space-time view), "&zoom=X0..X1" (x shown, in the unit).
V.address = function (page) {
  const { scene, state } = page;
  const u = scene.units, s = page.top.shown;
  return '#t=' + u.number(u.t(state.t)) + (state.selected >= 0 ? '&node=' + (state.selected + 1) : '') +
      (scene.lane >= 0 ? '&lane=' + scene.lane : '') +
      (V.zoomed(page.top) ? '&zoom=' + u.number(u.x(s.a0)) + '..' + u.number(u.x(s.a1)) : '');
};

V.writeAddress = function (page) {
  const address = V.address(page);
  if (location.hash === address) return;
  try {
    history.replaceState(null, '', address);
  } catch (error) {
    location.hash = address.slice(1);
  }
};

V.setTime = function (page, cells, writeAddress) {
  page.state.t = Math.max(0, Math.min(page.grid.tCells, Math.round(Number(cells)) || 0));
  page.slider.value = String(page.state.t);
  if (writeAddress) V.writeAddress(page);
  V.draw(page);
};

V.readAddress = function (page) {
  const { scene, grid } = page;
  const hash = location.hash;
  const time = /^#t=(-?[\d.]+)/.exec(hash);
  const node = /[#&]node=(\d+)/.exec(hash);
  const lane = /[#&]lane=(\d+)/.exec(hash);
  const zoom = /[#&]zoom=(-?[\d.]+)\.\.(-?[\d.]+)/.exec(hash);
  const wanted = lane && Number(lane[1]) < grid.ny ? Number(lane[1]) : -1;
  if (wanted !== scene.lane) V.showLane(page, wanted);
  if (node && Number(node[1]) >= 1 && Number(node[1]) <= scene.nodes.length) {
    page.state.selected = Number(node[1]) - 1;
    V.hover(page, page.state.selected, null);
  }
  if (zoom) V.zoomTo(page, Number(zoom[1]) / scene.units.x(1), Number(zoom[2]) / scene.units.x(1));
  if (time) V.setTime(page, scene.units.tCells(Number(time[1])), false);
  else V.draw(page);
};

// Both views show x cells a0..a1.
V.zoomTo = function (page, a0, a1) {
  if (!(a1 > a0)) return;
  for (const view of [page.top, page.spaceTime]) {
    view.shown.a0 = a0;
    view.shown.a1 = a1;
    V.fitShown(view);
  }
};

V.showLane = function (page, value) {
  V.chooseLane(page.scene, value);
  page.lane.value = String(value);
  document.getElementById('space-time-title').textContent = 'Space-time view: x against t (' +
      (value < 0 ? 'all lanes' : 'lane ' + value) + '), cursor at t';
};

V.toggle = function (page) {
  if (page.timer !== null) {
    clearInterval(page.timer);
    page.timer = null;
    page.play.textContent = 'Play';
    return;
  }
  if (page.state.t >= page.grid.tCells) V.setTime(page, 0, true);
  page.play.textContent = 'Pause';
  page.timer = setInterval(() => {
    if (page.state.t >= page.grid.tCells) V.toggle(page);
    else V.setTime(page, page.state.t + 1, true);
  }, 50);
};

V.resetZoom = function (page) {
  V.resetView(page.top);
  V.resetView(page.spaceTime);
  V.writeAddress(page);
  V.draw(page);
};

V.watchControls = function (page) {
  const byId = (id) => document.getElementById(id);
  page.slider.addEventListener('input', () => V.setTime(page, page.slider.value, true));
  page.play.addEventListener('click', () => V.toggle(page));
  byId('reset-zoom').addEventListener('click', () => V.resetZoom(page));
  page.lane.addEventListener('change', () => {
    V.showLane(page, Number(page.lane.value));
    V.setTime(page, page.state.t, true);
  });
  byId('show-shared').addEventListener('change', (event) => {
    page.state.showShared = event.target.checked;
    V.draw(page);
  });
  byId('show-indices').addEventListener('change', (event) => {
    page.state.indices = event.target.checked;
    if (page.state.selected >= 0) V.hover(page, page.state.selected, null);
  });
  const redraw = () => {
    V.writeAddress(page);
    V.draw(page);
  };
  V.watchZoom(page.top, redraw);
  V.watchZoom(page.spaceTime, redraw);
};

V.watchKeys = function (page) {
  document.addEventListener('keydown', (event) => {
    // Space on a focused button or box is theirs; the slider's own keys are replaced.
    const control = event.target instanceof HTMLButtonElement ||
        (event.target instanceof HTMLInputElement && event.target.type === 'checkbox');
    if (control && event.key === ' ') return;
    const g = page.grid, t = page.state.t;
    const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowDown: -g.tStep, ArrowUp: g.tStep };
    const zooms = { '+': 1.25, '=': 1.25, '-': 0.8 };
    if (event.key in moves) {
      V.setTime(page, t + moves[event.key], true);
    } else if (event.key === ' ') {
      V.toggle(page);
    } else if (event.key === 'Home' || event.key === 'End') {
      V.setTime(page, event.key === 'Home' ? 0 : g.tCells, true);
    } else if (event.key in zooms) {
      for (const view of [page.top, page.spaceTime]) {
        V.zoomAt(view, zooms[event.key], view.left + view.w / 2, view.top + view.h / 2);
      }
      V.writeAddress(page);
      V.draw(page);
    } else if (event.key === '0') {
      V.resetZoom(page);
    } else {
      return;
    }
    event.preventDefault();
  });
};

V.hover = function (page, index, event) {
  const { state, scene } = page;
  if (index !== state.hovered) {
    state.hovered = index;
    V.draw(page);
  }
  if (!event || index < 0) page.tooltip.hidden = true;
  if (index < 0) return;
  page.details.innerHTML = 'Node ' + (index + 1) + ' of ' + scene.nodes.length +
      (index === state.selected ? ' (selected)' : '') + '<br>' +
      V.nodeText(scene, scene.nodes[index], state.indices);
  if (event) {
    page.tooltip.innerHTML = V.nodeText(scene, scene.nodes[index], false);
    page.tooltip.style.left = event.pageX + 14 + 'px';
    page.tooltip.style.top = event.pageY + 14 + 'px';
    page.tooltip.hidden = false;
  }
};

// The node nearest the pointer (within 10 pixels) of a view, or -1.
V.nodeNear = function (page, view, placeOf, event) {
  const box = view.canvas.getBoundingClientRect();
  const mx = event.clientX - box.left, my = event.clientY - box.top;
  let best = -1, bestDistance = 10;
  page.scene.nodes.forEach((node, i) => {
    const [x, y] = placeOf(view, node);
    const distance = Math.hypot(x - mx, y - my);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  });
  return best;
};

V.select = function (page, index) {
  page.state.selected = index;
  V.setTime(page, page.scene.nodes[index].t, true);
  V.hover(page, index, null);
};

V.watchPointer = function (page) {
  const watch = (view, placeOf) => {
    view.canvas.addEventListener('mousemove', (event) =>
      V.hover(page, V.nodeNear(page, view, placeOf, event), event));
    view.canvas.addEventListener('mouseleave', () => V.hover(page, page.state.selected, null));
    view.canvas.addEventListener('click', () => {
      if (view.justDragged) {
        view.justDragged = false;
        return;
      }
      if (page.state.hovered >= 0) V.select(page, page.state.hovered);
    });
  };
  watch(page.top, (view, n) => [view.px(n.x), view.py(n.y)]);
  watch(page.spaceTime, (view, n) => [view.px(n.x), view.py(n.t)]);
  page.rows.forEach((row, i) => {
    row.addEventListener('mouseenter', () => V.hover(page, i, null));
    row.addEventListener('click', () => V.select(page, i));
  });
};

try {
  V.main();
} catch (error) {
  V.showError(String(error && error.stack ? error.stack : error));
  throw error;
}
