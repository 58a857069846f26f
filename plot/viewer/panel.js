// SPDX-License-Identifier: Apache-2.0
// The page's words: the header, the legend, the table of the path's steps and the details of a
// node, in the chosen unit and without internal indices unless asked.
V.speedText = function (scene, v) {
  return 'speed ' + scene.data.velocities[v] + ' (class ' + v + ')';
};

// A move by its change: how long, how far, which lane and which class it ends in.
V.moveText = function (scene, node) {
  const m = node.raw.move;
  if (m === null) return 'none: the goal position, end of the path';
  const [v, , dt, dx, dy, vf] = m;
  const g = scene.grid, u = scene.units;
  return 'lasts ' + u.duration(dt * g.tStep) + ' (dt ' + dt + '), dx ' +
      V.signed(dx) + ', dy ' + V.signed(dy) + ' (' +
      (dy === 0 ? 'same lane' : 'lane ' + V.signed(dy)) + '), class ' + v + ' \u2192 ' + vf +
      ' (speed ' + scene.data.velocities[v] + ' \u2192 ' + scene.data.velocities[vf] + ')';
};

// The panel's lines for a path node, as HTML made from numbers and escaped text.
V.nodeText = function (scene, node, indices) {
  const n = node.raw, u = scene.units;
  const lines = [];
  lines.push('<b>at</b> ' + u.timeLabel(node.t) + ', ' + u.place(node.x, node.y) + ', ' +
             V.speedText(scene, n.lattice[3]));
  lines.push('<b>move</b> ' + V.moveText(scene, node) +
             (n.move === null ? '' : ', ' + n.swept.length / 3 + ' swept points'));
  if (n.audit === null || n.audit === undefined) {
    lines.push('<b>audit</b> none: no step from here');
  } else {
    lines.push('<b>audit</b> ' + V.escapeHtml(String(n.audit.verdict)));
  }
  if (indices) {
    lines.push('<b>lattice</b> x ' + n.lattice[0] + ', y ' + n.lattice[1] + ', t ' + n.lattice[2] +
               ', class ' + n.lattice[3] + ', copy ' + n.lattice[4] + ' (node ' + n.node + ')');
    lines.push('<b>printed</b> x ' + n.printed[0] + ', y ' + n.printed[1] + ', t ' + n.printed[2] +
               ', v ' + n.printed[3] + '; <b>cells</b> x ' + node.x + ', y ' + node.y + ', t ' +
               node.t);
    if (n.move !== null) {
      lines.push('<b>move</b> table position ' + n.move[1] + ' of class ' + n.move[0] + ': dt ' +
                 n.move[2] + ', dx ' + n.move[3] + ', dy ' + n.move[4] + ', v_f ' + n.move[5]);
    }
  }
  return lines.join('<br>');
};

V.fillHeader = function (scene) {
  const data = scene.data, u = scene.units;
  const last = scene.nodes[scene.nodes.length - 1];
  const facts = [
    'collision test: ' + data.mode + (data.margin > 0 ? ', margin ' + data.margin + ' cells' : ''),
    data.verdict,
    'the planner prints ' + data.planner_prints,
    data.audit === '' ? 'no path to audit' : data.audit,
    V.count(data.obstacle_count, 'obstacle') + ', ' + V.count(data.states_reached, 'state') +
        ' reached, ' + (data.path.length === 0 ? 'no path' : 'path of ' +
        V.count(data.path.length, 'node') + ' to ' + u.timeLabel(last.t)),
    'units: ' + (u.name === 'printed' ? 'printed units, as the planner prints paths' : u.name),
  ];
  document.getElementById('facts').textContent = facts.join(' \u00b7 ');
  const notes = document.getElementById('notes');
  for (const note of data.notes) {
    const item = document.createElement('li');
    item.textContent = note;
    notes.appendChild(item);
  }
};

V.legendEntries = function (scene) {
  const data = scene.data, t0 = V.timeColour(0, 240), t1 = V.timeColour(120, 240);
  const entries = [
    ['background:' + V.PATH, 'path: earliest arrival at the goal position (faint: later nodes)'],
    ['background:rgba(224,33,138,0.35);border:1.5px solid ' + V.PATH,
     'the vehicle at t: its swept points, outlined, with its heading'],
    ['background:' + V.HIT, 'a swept point the audit finds colliding'],
    ['background:#800026', data.mode === 'full' ? 'solid obstacle discs at t (top view)'
                                               : 'cells the probe test\'s map paints at t'],
    ['background:linear-gradient(90deg,' + V.rgb(t0) + ',' + V.rgb(t1) + ',' +
        V.rgb(V.timeColour(240, 240)) + ')', 'occupied cells by time (space-time view)'],
    ['background:linear-gradient(90deg,' + V.rgb(V.HEAT_LOW) + ',' + V.rgb(V.HEAT_HIGH) + ')',
     'reachable states: arrivals of the search, 1 to ' + (1 << (scene.bins - 1)) + ' and up'],
    ['border:2px solid #d00000;border-radius:9px', 'a step the audit finds colliding'],
    ['border:2px dashed ' + V.SELECTED + ';border-radius:9px', 'the selected node (details)'],
    ['background:#fde3f1', 'table: the step under way at t'],
    ['border-top:2px solid ' + V.SELECTED + ';height:0', 'time t (space-time view)'],
  ];
  if (data.mode !== 'full') {
    entries.push(['border:1px solid rgb(80,80,80)', 'disc cells the probe test\'s map leaves empty']);
    entries.push(['border:2px solid ' + V.SHARED,
                  'on request: a cell the map\'s encoding shares, where the search reads it']);
  }
  if (scene.probes.length > 0) {
    entries.push(['border:2px solid ' + V.PROBE, 'probes of the start\'s moves (bold: at t)']);
  }
  if (data.imported) entries.push(['border:1px solid ' + V.VEHICLE, 'imported vehicles at t']);
  return entries;
};

V.fillLegend = function (scene) {
  const legend = document.getElementById('legend');
  for (const [style, text] of V.legendEntries(scene)) {
    const row = document.createElement('div');
    row.className = 'legend-row';
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.setAttribute('style', style);
    row.appendChild(swatch);
    row.appendChild(document.createTextNode(text));
    legend.appendChild(row);
  }
};

V.fillSteps = function (scene) {
  const table = document.getElementById('steps');
  const head = table.insertRow();
  for (const name of ['#', 't', 'x', 'y', 'speed', 'class', 'move', 'audit']) {
    const cell = document.createElement('th');
    cell.textContent = name;
    head.appendChild(cell);
  }
  const u = scene.units;
  return scene.nodes.map((node, i) => {
    const row = table.insertRow();
    const n = node.raw;
    const move = n.move === null ? '-' : 'dt ' + n.move[2] + ' dx ' + V.signed(n.move[3]) + ' dy ' +
        V.signed(n.move[4]);
    const audit = n.audit === null || n.audit === undefined ? '-'
                                                             : n.audit.collides ? 'collides' : 'free';
    for (const text of [i + 1, u.number(u.t(node.t)), u.number(u.x(node.x)), u.number(u.y(node.y)),
                        scene.data.velocities[n.lattice[3]], n.lattice[3], move, audit]) {
      row.insertCell().textContent = String(text);
    }
    if (node.collides) row.classList.add('collides');
    return row;
  });
};
