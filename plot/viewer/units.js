// SPDX-License-Identifier: Apache-2.0
// The one unit of the screen: printed units (as the planner prints paths), collision cells, or
// the metres and seconds of an imported scene. Positions and times are held in collision cells;
// these turn them into the unit and back.
V.makeUnits = function (units) {
  const [xCells, yCells, tCells] = units.cells;
  const number = (value) => {
    const text = (Math.abs(value) < 0.005 ? 0 : value).toFixed(2);
    return text.replace(/\.?0+$/, '');
  };
  const suffix = (unit) => (unit === '' ? '' : ' ' + unit);
  return {
    name: units.name,
    number,
    t: (cells) => units.t_origin + cells / tCells,
    x: (cells) => cells / xCells,
    y: (cells) => cells / yCells,
    // The time cell that a time in the unit falls on.
    tCells: (value) => Math.round((value - units.t_origin) * tCells),
    duration: (cells) => number(cells / tCells) + (units.time === '' ? ' time units' : ' ' + units.time),
    timeLabel: (cells) => 't ' + number(units.t_origin + cells / tCells) + suffix(units.time),
    place: (x, y) => 'x ' + number(x / xCells) + ', y ' + number(y / yCells) + suffix(units.space),
    axis: (name) => {
      const unit = name === 't' ? units.time : units.space;
      if (unit === '') return name + ' (printed units)';
      if (unit === 'm') return name + (name === 'x' ? ' (m along the road)' : ' (m across the road)');
      return name + ' (' + unit + ')';
    },
    // Ticks over cells a0..a1 of an axis, at round values of the unit.
    ticks: (axis, a0, a1, count) => {
      const per = axis === 't' ? tCells : axis === 'x' ? xCells : yCells;
      const origin = axis === 't' ? units.t_origin : 0;
      const low = origin + a0 / per, high = origin + a1 / per;
      const rough = (high - low) / count;
      const power = Math.pow(10, Math.floor(Math.log10(rough)));
      const step = [1, 2, 2.5, 5, 10].map((s) => s * power).find((s) => s >= rough * (1 - 1e-9));
      const ticks = [];
      for (let v = Math.ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step) {
        ticks.push([(v - origin) * per, number(v)]);
      }
      return ticks;
    },
  };
};
