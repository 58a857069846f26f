// The viewer's script: decodes the scene embedded in the page and draws it at time t on two
// canvases. Time t is a collision time cell (0..240), read from and written to "#t=NN".
(function () {
  'use strict';

  const PATH = '#e0218a';
  const INK = '#333333';
  const HEAT_LOW = [222, 235, 247], HEAT_HIGH = [66, 146, 198];

  function showError(message) {
    document.body.dataset.viewerError = message;
    const box = document.getElementById('viewer-error');
    box.textContent = 'Viewer error: ' + message;
    box.hidden = false;
  }
  window.addEventListener('error', (event) => showError(String(event.message)));

  function bytesOf(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // Runs (y, x, length) of a layer from little-endian 16-bit triples.
  function runsOf(base64) {
    const bytes = bytesOf(base64);
    const runs = new Uint16Array(bytes.length / 2);
    for (let i = 0; i < runs.length; ++i) runs[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    return runs;
  }

  function mix(a, b, f) {
    return a.map((v, i) => Math.round(v + (b[i] - v) * f));
  }
  function rgb(c) {
    return 'rgb(' + c[0] + ',' + c[1] + ',' + c[2] + ')';
  }
  // Yellow at t 0 through orange to dark red at the last cell, as in the SVG picture.
  function timeColour(t, last) {
    const early = [255, 224, 102], middle = [240, 128, 48], late = [128, 0, 38];
    const half = last / 2;
    if (t <= half) return mix(early, middle, Math.max(t, 0) / half);
    return mix(middle, late, Math.min((t - half) / (last - half), 1));
  }
  function heatColour(count, bins) {
    const bin = Math.floor(Math.log2(count));
    return rgb(mix(HEAT_LOW, HEAT_HIGH, bins <= 1 ? 0.5 : bin / (bins - 1)));
  }

  function setup(data) {
    const g = data.grid;
    const grid = {
      xCells: g[0], yCells: g[1], tCells: g[2], xStep: g[3], yStep: g[4], tStep: g[5],
      xPrinted: g[6], yPrinted: g[7], tPrinted: g[8], nx: g[9], ny: g[10], nt: g[11],
    };
    const layers = data.occupancy.map(runsOf);
    const arrivals = bytesOf(data.arrivals_tyx);
    let most = 0;
    for (const a of arrivals) most = Math.max(most, a);
    const nodes = data.path.map((n) => ({
      raw: n, x: n.lattice[0] * grid.xStep, y: n.lattice[1] * grid.yStep,
      t: n.lattice[2] * grid.tStep,
      collides: n.audit !== null && n.audit !== undefined && n.audit.collides === true,
    }));
    const scene = {
      data, grid, layers, arrivals, nodes, layerBits: [],
      bins: most === 0 ? 1 : Math.floor(Math.log2(most)) + 1,
    };
    chooseLane(scene, -1);
    return scene;
  }

  // The space-time view shows every lane (lane -1) or one: the cells within half a lane of its
  // centre and the states of that lattice y.
  function chooseLane(scene, lane) {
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
    scene.xtImage = spaceTimeImage(scene, lane);
  }

  // An offscreen image of the x-t projection of the occupied cells, one pixel per cell.
  function spaceTimeImage(scene, lane) {
    const { grid, layers } = scene;
    const canvas = document.createElement('canvas');
    canvas.width = grid.xCells;
    canvas.height = grid.tCells + 1;
    const context = canvas.getContext('2d');
    const image = context.createImageData(canvas.width, canvas.height);
    for (let t = 0; t <= grid.tCells; ++t) {
      const colour = timeColour(t, grid.tCells);
      const row = (grid.tCells - t) * canvas.width;
      const runs = layers[t];
      for (let i = 0; i + 2 < runs.length; i += 3) {
        if (lane >= 0 && Math.abs(runs[i] - lane * grid.yStep) > grid.yStep / 2) continue;
        for (let x = runs[i + 1]; x < runs[i + 1] + runs[i + 2]; ++x) {
          const at = 4 * (row + x);
          image.data[at] = colour[0];
          image.data[at + 1] = colour[1];
          image.data[at + 2] = colour[2];
          image.data[at + 3] = 255;
        }
      }
    }
    context.putImageData(image, 0, 0);
    return canvas;
  }

  // A view: a canvas with a plot rectangle and maps from collision cells to pixels.
  function makeView(canvas, width, height, ranges) {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    const context = canvas.getContext('2d');
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    const left = 56, right = 12, top = 8, bottom = 36;
    const w = width - left - right, h = height - top - bottom;
    const [a0, a1] = ranges.across, [b0, b1] = ranges.up;
    return {
      canvas, context, width, height, left, top, w, h,
      px: (a) => left + ((a - a0) / (a1 - a0)) * w,
      py: (b) => top + ((b1 - b) / (b1 - b0)) * h,
      sx: w / (a1 - a0), sy: h / (b1 - b0),
    };
  }

  function axes(view, ticksAcross, ticksUp, labelAcross, labelUp) {
    const c = view.context;
    c.strokeStyle = INK;
    c.lineWidth = 1;
    c.strokeRect(view.left + 0.5, view.top + 0.5, view.w, view.h);
    c.fillStyle = INK;
    c.font = '11px system-ui, sans-serif';
    c.textAlign = 'center';
    for (const [cell, label] of ticksAcross) {
      const x = view.px(cell);
      c.fillRect(x, view.top + view.h, 1, 5);
      c.fillText(label, x, view.top + view.h + 16);
    }
    c.fillText(labelAcross, view.left + view.w / 2, view.top + view.h + 31);
    c.textAlign = 'right';
    for (const [cell, label] of ticksUp) {
      const y = view.py(cell);
      c.fillRect(view.left - 5, y, 5, 1);
      c.fillText(label, view.left - 8, y + 4);
    }
    c.save();
    c.translate(14, view.top + view.h / 2);
    c.rotate(-Math.PI / 2);
    c.textAlign = 'center';
    c.fillText(labelUp, 0, 0);
    c.restore();
  }

  function clip(view) {
    const c = view.context;
    c.save();
    c.beginPath();
    c.rect(view.left, view.top, view.w, view.h);
    c.clip();
  }

  function disc(c, x, y, r, fill, stroke) {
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
  }

  function pathLine(c, points, colour, width, dash) {
    if (points.length < 2) return;
    c.setLineDash(dash);
    c.strokeStyle = colour;
    c.lineWidth = width;
    c.lineJoin = 'round';
    c.beginPath();
    points.forEach(([x, y], i) => (i === 0 ? c.moveTo(x, y) : c.lineTo(x, y)));
    c.stroke();
    c.setLineDash([]);
  }

  function drawNodes(c, scene, place, t, hovered) {
    scene.nodes.forEach((node, i) => {
      const [x, y] = place(node);
      const future = node.t > t;
      c.lineWidth = 1.5;
      disc(c, x, y, i === hovered ? 6.5 : 4.5, future ? '#f4b6d6' : PATH, '#ffffff');
      if (node.collides) {
        c.lineWidth = 2;
        disc(c, x, y, 8, null, '#d00000');
      }
    });
  }

  function lattice(scene) {
    return scene.data.start.concat(scene.data.goal);
  }

  function drawTop(view, scene, t, hovered) {
    const { grid, layers, arrivals } = scene;
    const c = view.context;
    c.clearRect(0, 0, view.width, view.height);
    c.fillStyle = '#fafafa';
    c.fillRect(view.left, view.top, view.w, view.h);
    clip(view);
    // 1. The states reached at the lattice time step nearest to t, summed over the classes.
    const step = Math.min(grid.nt - 1, Math.max(0, Math.round(t / grid.tStep)));
    for (let y = 0; y < grid.ny; ++y) {
      for (let x = 0; x < grid.nx; ++x) {
        const count = arrivals[(step * grid.ny + y) * grid.nx + x];
        if (count === 0) continue;
        c.fillStyle = heatColour(count, scene.bins);
        c.fillRect(view.px((x - 0.5) * grid.xStep), view.py((y + 0.5) * grid.yStep),
                   grid.xStep * view.sx, grid.yStep * view.sy);
      }
    }
    // 2. The cells occupied at t, and the shared cells held there.
    if (t <= grid.tCells) {
      c.fillStyle = '#800026';
      const runs = layers[t];
      for (let i = 0; i + 2 < runs.length; i += 3) {
        c.fillRect(view.px(runs[i + 1] - 0.5), view.py(runs[i] + 0.5),
                   Math.max(runs[i + 2] * view.sx, 1), Math.max(view.sy, 1));
      }
    }
    c.strokeStyle = '#008b8b';
    c.lineWidth = 1.5;
    for (const s of scene.data.shared_cells) {
      if (s[5] !== t) continue;
      c.strokeRect(view.px(s[3]) - 3, view.py(s[4]) - 3, 6, 6);
    }
    // 3. The path: all of it faint, the nodes up to t solid, and the swept points at t.
    const place = (n) => [view.px(n.x), view.py(n.y)];
    pathLine(c, scene.nodes.map(place), '#f4b6d6', 2, [5, 4]);
    const travelled = scene.nodes.filter((n) => n.t <= t).map(place);
    const here = positionAt(scene.nodes, t);
    if (here !== null) travelled.push([view.px(here[0]), view.py(here[1])]);
    pathLine(c, travelled, PATH, 3, []);
    c.fillStyle = '#000000';
    for (const node of scene.nodes) {
      const points = node.raw.swept;
      for (let i = 0; i + 2 < points.length; i += 3) {
        if (points[i + 2] !== t) continue;
        const onCell = pointOccupied(scene, points[i], points[i + 1], t);
        c.fillStyle = onCell ? '#ff2020' : '#000000';
        const size = onCell ? 6 : 4;
        c.fillRect(view.px(points[i]) - size / 2, view.py(points[i + 1]) - size / 2, size, size);
      }
    }
    const ends = lattice(scene);
    c.lineWidth = 2;
    disc(c, view.px(ends[0] * grid.xStep), view.py(ends[1] * grid.yStep), 8, null, '#000000');
    goalMark(c, view.px(ends[4] * grid.xStep), view.py(ends[5] * grid.yStep));
    drawNodes(c, scene, place, t, hovered);
    c.restore();
    const across = [];
    for (let x = 0; x <= 200; x += 20) across.push([x * 10, String(x)]);
    const up = [];
    for (let y = 0; y <= 10; y += 2) up.push([y * 10, String(y)]);
    axes(view, across, up, 'x (printed units; lattice step 8)', 'y');
  }

  // True when a swept point lies off the map or on a cell the bitmap holds as occupied (read
  // through the encoding x + 2000 y + 200000 t, as the search reads it), as the audit counts it.
  function pointOccupied(scene, x, y, t) {
    const g = scene.grid;
    if (x < 0 || x > g.xCells || y < 0 || y > g.yCells || t < 0 || t > g.tCells) return true;
    const index = x + g.xCells * y + g.xCells * g.yCells * t;
    const layer = Math.floor(index / (g.xCells * g.yCells));
    if (layer > g.tCells) return false;
    if (!scene.layerBits[layer]) {
      const bits = new Uint8Array(g.xCells * g.yCells);
      const runs = scene.layers[layer];
      for (let i = 0; i + 2 < runs.length; i += 3) {
        bits.fill(1, runs[i] * g.xCells + runs[i + 1], runs[i] * g.xCells + runs[i + 1] + runs[i + 2]);
      }
      scene.layerBits[layer] = bits;
    }
    return scene.layerBits[layer][index % (g.xCells * g.yCells)] === 1;
  }

  // Where the path's vehicle is at t, between two nodes (straight), or null outside the path.
  function positionAt(nodes, t) {
    for (let i = 0; i + 1 < nodes.length; ++i) {
      const a = nodes[i], b = nodes[i + 1];
      if (t < a.t || t > b.t) continue;
      const f = (t - a.t) / (b.t - a.t);
      return [a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f];
    }
    return null;
  }

  function goalMark(c, x, y) {
    c.strokeStyle = '#000000';
    c.lineWidth = 2;
    c.beginPath();
    c.moveTo(x, y - 9);
    c.lineTo(x + 9, y);
    c.lineTo(x, y + 9);
    c.lineTo(x - 9, y);
    c.closePath();
    c.stroke();
  }

  function drawSpaceTime(view, scene, t, hovered) {
    const image = scene.xtImage;
    const { grid } = scene;
    const c = view.context;
    c.clearRect(0, 0, view.width, view.height);
    c.fillStyle = '#fafafa';
    c.fillRect(view.left, view.top, view.w, view.h);
    clip(view);
    // 1. The reachable states, summed over y and v, one rectangle per lattice (x, t).
    for (let s = 0; s < grid.nt; ++s) {
      for (let x = 0; x < grid.nx; ++x) {
        const count = scene.xtArrivals[s * grid.nx + x];
        if (count === 0) continue;
        c.fillStyle = heatColour(count, scene.binsXt);
        c.fillRect(view.px((x - 0.5) * grid.xStep), view.py((s + 0.5) * grid.tStep),
                   grid.xStep * view.sx, grid.tStep * view.sy);
      }
    }
    // 2. The occupied cells of every time, over all rows.
    c.imageSmoothingEnabled = true;
    c.imageSmoothingQuality = 'high';
    c.drawImage(image, view.px(-0.5), view.py(grid.tCells + 0.5), grid.xCells * view.sx,
                (grid.tCells + 1) * view.sy);
    // 3. Lattice time steps, the path and the cursor.
    c.strokeStyle = 'rgba(0,0,0,0.08)';
    c.lineWidth = 1;
    for (let s = 0; s < grid.nt; ++s) {
      c.beginPath();
      c.moveTo(view.left, view.py(s * grid.tStep) + 0.5);
      c.lineTo(view.left + view.w, view.py(s * grid.tStep) + 0.5);
      c.stroke();
    }
    const place = (n) => [view.px(n.x), view.py(n.t)];
    pathLine(c, scene.nodes.map(place), '#ffffff', 6, []);
    pathLine(c, scene.nodes.map(place), PATH, 3, []);
    drawNodes(c, scene, place, t, hovered);
    c.strokeStyle = '#0050d0';
    c.lineWidth = 1.5;
    c.beginPath();
    c.moveTo(view.left, view.py(t));
    c.lineTo(view.left + view.w, view.py(t));
    c.stroke();
    c.restore();
    const across = [];
    for (let x = 0; x <= 200; x += 20) across.push([x * 10, String(x)]);
    const up = [];
    for (let p = 0; p <= 60; p += 10) up.push([p * 4, String(p)]);
    axes(view, across, up, 'x (printed units)', 't (printed units; lattice step 2)');
  }

  function escapeHtml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // The panel's lines for a path node, as HTML made from numbers and escaped text.
  function nodeText(scene, node) {
    const n = node.raw;
    const v = scene.data.velocities;
    const lines = [];
    lines.push('<b>lattice</b> x ' + n.lattice[0] + ', y ' + n.lattice[1] + ', t ' + n.lattice[2] +
               ', class ' + n.lattice[3] + ', copy ' + n.lattice[4] + ' (node ' + n.node + ')');
    lines.push('<b>printed</b> x ' + n.printed[0] + ', y ' + n.printed[1] + ', t ' + n.printed[2] +
               ', v ' + n.printed[3]);
    lines.push('<b>cells</b> x ' + node.x + ', y ' + node.y + ', t ' + node.t);
    if (n.move === null) {
      lines.push('<b>move</b> none: the goal position, end of the path');
    } else {
      const m = n.move;
      lines.push('<b>move</b> class ' + m[0] + ' table position ' + m[1] + ': dt ' + m[2] + ', dx ' +
                 m[3] + ', dy ' + m[4] + ', v_f ' + m[5] + ' (to speed ' + v[m[5]] + '), ' +
                 n.swept.length / 3 + ' swept points');
    }
    if (n.audit === null || n.audit === undefined) {
      lines.push('<b>audit</b> none: no step from here');
    } else {
      lines.push('<b>audit</b> ' + escapeHtml(String(n.audit.verdict)));
    }
    return lines.join('<br>');
  }

  function main() {
    const data = JSON.parse(document.getElementById('scene-data').textContent);
    const scene = setup(data);
    const grid = scene.grid;
    const lane = document.getElementById('lane');
    for (let y = 0; y < grid.ny; ++y) {
      const option = document.createElement('option');
      option.value = String(y);
      option.textContent = 'lane ' + y + ' (y ' + y * grid.yPrinted + ')';
      lane.appendChild(option);
    }
    const slider = document.getElementById('time');
    const label = document.getElementById('time-label');
    const play = document.getElementById('play');
    const aspect = document.getElementById('true-aspect');
    const details = document.getElementById('details');
    const tooltip = document.getElementById('tooltip');
    slider.max = String(grid.tCells);
    const steps = document.getElementById('lattice-steps');
    for (let s = 0; s < grid.nt; ++s) {
      const option = document.createElement('option');
      option.value = String(s * grid.tStep);
      steps.appendChild(option);
    }
    fillHeader(data);
    fillLegend(scene);
    const rows = fillSteps(scene);

    const width = 1040;
    const xRange = [-0.5 * grid.xStep, (grid.nx - 0.5) * grid.xStep];
    const yRange = [-0.5 * grid.yStep, (grid.ny - 0.5) * grid.yStep];
    let topView = null;
    function layoutTop() {
      const plotW = width - 68;
      const cellsAcross = xRange[1] - xRange[0], cellsUp = yRange[1] - yRange[0];
      const plotH = aspect.checked ? (plotW * cellsUp) / cellsAcross : 200;
      topView = makeView(document.getElementById('top-view'), width, Math.round(plotH + 44),
                         { across: xRange, up: yRange });
    }
    layoutTop();
    const stView = makeView(document.getElementById('space-time-view'), width, 440, {
      across: xRange, up: [-4, grid.tCells + 4],
    });

    let t = 0, hovered = -1, timer = null;
    function draw() {
      drawTop(topView, scene, t, hovered);
      drawSpaceTime(stView, scene, t, hovered);
      const printed = t / (grid.tStep / grid.tPrinted);
      const onStep = t % grid.tStep === 0;
      label.textContent = 't ' + t + ' cells = ' + printed + ' printed units' +
          (onStep ? ' (lattice step ' + t / grid.tStep + ')' : '') + ', ' +
          (scene.layers[t].length / 3) + ' occupied runs';
      document.getElementById('top-title').textContent = 'Top view: x against y at t ' + printed +
          ' (cells occupied at t; reachable states of lattice step ' +
          Math.min(grid.nt - 1, Math.round(t / grid.tStep)) + ')';
      rows.forEach((row, i) => row.classList.toggle('current',
          scene.nodes[i].t <= t && (i + 1 === rows.length || scene.nodes[i + 1].t > t)));
      document.body.dataset.viewerT = String(t);
    }
    let selected = -1;
    function address() {
      return '#t=' + t + (selected >= 0 ? '&node=' + (selected + 1) : '') +
          (scene.lane >= 0 ? '&lane=' + scene.lane : '');
    }
    function setTime(value, writeAddress) {
      const next = Math.max(0, Math.min(grid.tCells, Math.round(Number(value)) || 0));
      t = next;
      slider.value = String(t);
      if (writeAddress && location.hash !== address()) {
        try {
          history.replaceState(null, '', address());
        } catch (error) {
          location.hash = address().slice(1);
        }
      }
      draw();
    }
    // "#t=NN", optionally "&node=K" (the path's K-th node, from 1, shown in the panel) and
    // "&lane=L" (the lane of the space-time view).
    function readAddress() {
      const time = /^#t=(-?\d+)/.exec(location.hash);
      const node = /[#&]node=(\d+)/.exec(location.hash);
      const laneShown = /[#&]lane=(\d+)/.exec(location.hash);
      const wanted = laneShown && Number(laneShown[1]) < grid.ny ? Number(laneShown[1]) : -1;
      if (wanted !== scene.lane) showLane(wanted);
      if (node && Number(node[1]) >= 1 && Number(node[1]) <= scene.nodes.length) {
        select(Number(node[1]) - 1);
      }
      if (time) setTime(Number(time[1]), false);
    }
    function select(index) {
      selected = index;
      hover(index, null);
    }
    function toggle() {
      if (timer !== null) {
        clearInterval(timer);
        timer = null;
        play.textContent = 'Play';
        return;
      }
      if (t >= grid.tCells) setTime(0, true);
      play.textContent = 'Pause';
      timer = setInterval(() => {
        if (t >= grid.tCells) toggle();
        else setTime(t + 1, true);
      }, 50);
    }
    slider.addEventListener('input', () => setTime(slider.value, true));
    play.addEventListener('click', toggle);
    function showLane(value) {
      chooseLane(scene, value);
      lane.value = String(value);
      document.getElementById('space-time-title').textContent = 'Space-time view: x against t (' +
          (scene.lane < 0 ? 'all lanes' : 'lane ' + scene.lane) + '), cursor at t';
    }
    lane.addEventListener('change', () => {
      showLane(Number(lane.value));
      setTime(t, true);
    });
    aspect.addEventListener('change', () => {
      layoutTop();
      draw();
    });
    window.addEventListener('hashchange', readAddress);
    document.addEventListener('keydown', (event) => {
      // Space on a focused button or box is theirs; the slider's own keys are replaced.
      const control = event.target instanceof HTMLButtonElement ||
          (event.target instanceof HTMLInputElement && event.target.type === 'checkbox');
      if (control && event.key === ' ') return;
      const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowDown: -grid.tStep, ArrowUp: grid.tStep };
      if (event.key in moves) {
        setTime(t + moves[event.key], true);
        event.preventDefault();
      } else if (event.key === ' ') {
        toggle();
        event.preventDefault();
      } else if (event.key === 'Home' || event.key === 'End') {
        setTime(event.key === 'Home' ? 0 : grid.tCells, true);
        event.preventDefault();
      }
    });
    function hover(index, event) {
      if (index !== hovered) {
        hovered = index;
        draw();
      }
      if (!event || index < 0) tooltip.hidden = true;
      if (index < 0) return;
      details.innerHTML = 'Node ' + (index + 1) + ' of ' + scene.nodes.length + '<br>' +
          nodeText(scene, scene.nodes[index]);
      if (event) {
        tooltip.innerHTML = nodeText(scene, scene.nodes[index]);
        tooltip.style.left = event.pageX + 14 + 'px';
        tooltip.style.top = event.pageY + 14 + 'px';
        tooltip.hidden = false;
      }
    }
    function watch(canvas, viewOf, placeOf) {
      canvas.addEventListener('mousemove', (event) => {
        const view = viewOf();
        const box = canvas.getBoundingClientRect();
        const mx = event.clientX - box.left, my = event.clientY - box.top;
        let best = -1, bestDistance = 10;
        scene.nodes.forEach((node, i) => {
          const [x, y] = placeOf(view, node);
          const distance = Math.hypot(x - mx, y - my);
          if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
          }
        });
        hover(best, event);
      });
      canvas.addEventListener('mouseleave', () => hover(selected, null));
      canvas.addEventListener('click', () => {
        if (hovered < 0) return;
        selected = hovered;
        setTime(scene.nodes[hovered].t, true);
      });
    }
    watch(document.getElementById('top-view'), () => topView,
          (view, n) => [view.px(n.x), view.py(n.y)]);
    watch(document.getElementById('space-time-view'), () => stView,
          (view, n) => [view.px(n.x), view.py(n.t)]);
    rows.forEach((row, i) => {
      row.addEventListener('mouseenter', () => hover(i, null));
      row.addEventListener('click', () => {
        selected = i;
        setTime(scene.nodes[i].t, true);
      });
    });
    setTime(0, false);
    readAddress();
    document.body.dataset.viewerReady = 'true';
  }

  function count(n, noun) {
    return n + ' ' + noun + (n === 1 ? '' : 's');
  }

  function fillHeader(data) {
    const facts = [
      'folder ' + data.folder, 'collision test: ' + data.mode, data.verdict,
      'earliest arrival at the goal position: ' +
          (data.earliest_arrival_t === null ? 'none' : 't ' + data.earliest_arrival_t),
      'the planner prints ' + data.planner_prints,
      data.audit === '' ? 'no path to audit' : data.audit,
      count(data.obstacle_count, 'obstacle') + ', ' + count(data.states_reached, 'state') +
          ' reached (' + count(data.arrivals, 'arrival') + '), ' +
          (data.path.length === 0 ? 'no path' : 'path of ' + count(data.path.length, 'node')),
    ];
    document.getElementById('facts').textContent = facts.join(' \u00b7 ');
    const notes = document.getElementById('notes');
    for (const note of data.notes) {
      const item = document.createElement('li');
      item.textContent = note;
      notes.appendChild(item);
    }
  }

  function fillLegend(scene) {
    const entries = [
      ['background:' + PATH, 'path: earliest arrival at the goal position (faint: later nodes)'],
      ['background:#000000', 'swept points of the path at time t (top view)'],
      ['background:#ff2020', 'a swept point off the map or on an occupied cell at t'],
      ['background:#800026', 'collision cells occupied at time t (top view)'],
      ['background:linear-gradient(90deg,' + rgb(timeColour(0, 240)) + ',' +
          rgb(timeColour(120, 240)) + ',' + rgb(timeColour(240, 240)) + ')',
       'occupied cells by time, t 0 to 60 (space-time view)'],
      ['background:linear-gradient(90deg,' + rgb(HEAT_LOW) + ',' + rgb(HEAT_HIGH) + ')',
       'reachable states: arrivals of the search, 1 to ' + (1 << (scene.bins - 1)) + ' and up'],
      ['border:2px solid #d00000;border-radius:9px', 'a step the audit finds colliding'],
      ['border:2px solid #008b8b', 'a cell shared by the encoding (painted at x 200 or y 10)'],
      ['border-top:2px solid #0050d0;height:0', 'time t (space-time view)'],
    ];
    const legend = document.getElementById('legend');
    for (const [style, text] of entries) {
      const row = document.createElement('div');
      row.className = 'legend-row';
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.setAttribute('style', style);
      row.appendChild(swatch);
      row.appendChild(document.createTextNode(text));
      legend.appendChild(row);
    }
  }

  function fillSteps(scene) {
    const table = document.getElementById('steps');
    const head = table.insertRow();
    for (const name of ['#', 't', 'x', 'y', 'v', 'move', 'audit']) {
      const cell = document.createElement('th');
      cell.textContent = name;
      head.appendChild(cell);
    }
    return scene.nodes.map((node, i) => {
      const row = table.insertRow();
      const n = node.raw;
      const move = n.move === null ? '-' : n.move[0] + ':' + n.move[1];
      const audit = n.audit === null || n.audit === undefined ? '-'
                                                               : n.audit.collides ? 'collides' : 'free';
      for (const text of [i + 1, n.printed[2], n.printed[0], n.printed[1], n.printed[3], move,
                          audit]) {
        row.insertCell().textContent = String(text);
      }
      if (node.collides) row.classList.add('collides');
      return row;
    });
  }

  try {
    main();
  } catch (error) {
    showError(String(error && error.stack ? error.stack : error));
    throw error;
  }
})();
