// The charts: plain SVG, drawn here, on the axes of ticks.js.

import { MIN_SPAN, extent, fraction, niceTicks } from "./ticks.js";

const SVG_NS = "http://www.w3.org/2000/svg";
function el(name, attrs, text) {
  const e = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

export function clearChart(svg) {
  while (svg.firstChild) svg.removeChild(svg.firstChild);
}

// The points a chart has no period for, marked on its axis: a failed solve
// red, a suspension without a restoring force (fr² ≤ 0) grey.
export function gaps(points) {
  return points.filter(([, p]) => p.period === null)
    .map(([x, p]) => ({ x, cls: p.status === "converged" ? "noperiod" : "failed" }));
}

// plan: { xlabel, xs?: every x shown, marks?: [{x, cls}], left: {label, series, limit?}, right?: {...}, marker? }
export function drawChart(svg, plan) {
  clearChart(svg);
  const W = 420, H = 220, T = 10, B = 34;
  const all = [plan.left, plan.right].filter(Boolean);
  const xs = (plan.xs || []).concat(all.flatMap((a) => a.series.flatMap((s) => s.points.map((p) => p[0]))));
  if (xs.length === 0) {
    svg.appendChild(el("text", { x: W / 2, y: H / 2, "text-anchor": "middle" }, "nothing to draw"));
    return;
  }
  const axes = all.map((axis) => {
    const ys = axis.series.flatMap((s) => s.points.map((p) => p[1])).concat(axis.limit !== undefined ? [axis.limit] : []);
    const [y0, y1] = extent(ys, MIN_SPAN);
    return { axis, y0, y1, ticks: niceTicks(y0, y1, 5) };
  });
  // Room for the longest tick label (digits of 11 px text are some 6.5 px
  // wide) beside the axis title.
  const room = (a) => (a ? 24 + 6.5 * Math.max(...a.ticks.map((t) => t.label.length)) : 12);
  const L = Math.max(52, room(axes[0])), R = axes[1] ? Math.max(48, room(axes[1])) : 12;
  const [x0, x1] = extent(xs);
  const px = (x) => L + fraction(x, x0, x1) * (W - L - R);
  for (const t of niceTicks(x0, x1, 6)) {
    svg.appendChild(el("line", { x1: px(t.v), x2: px(t.v), y1: T, y2: H - B, class: "grid" }));
    svg.appendChild(el("text", { x: px(t.v), y: H - B + 13, "text-anchor": "middle" }, t.label));
  }
  svg.appendChild(el("text", { x: (L + W - R) / 2, y: H - 4, "text-anchor": "middle" }, plan.xlabel));
  axes.forEach(({ axis, y0, y1, ticks }, side) => {
    const py = (y) => H - B - fraction(y, y0, y1) * (H - B - T);
    const xAxis = side === 0 ? L : W - R;
    svg.appendChild(el("line", { x1: xAxis, x2: xAxis, y1: T, y2: H - B, class: "axis" }));
    for (const t of ticks) {
      if (side === 0) svg.appendChild(el("line", { x1: L, x2: W - R, y1: py(t.v), y2: py(t.v), class: "grid" }));
      svg.appendChild(el("text", { x: side === 0 ? L - 4 : W - R + 4, y: py(t.v) + 3, "text-anchor": side === 0 ? "end" : "start" }, t.label));
    }
    const lx = side === 0 ? 12 : W - 8;
    svg.appendChild(el("text", { x: lx, y: (T + H - B) / 2, transform: `rotate(-90 ${lx} ${(T + H - B) / 2})`, "text-anchor": "middle", class: side === 0 ? "" : "bad" }, axis.label));
    if (axis.limit !== undefined) svg.appendChild(el("line", { x1: L, x2: W - R, y1: py(axis.limit), y2: py(axis.limit), class: "limit" }));
    for (const s of axis.series) {
      if (s.points.length === 0) continue;
      svg.appendChild(el("polyline", { points: s.points.map((p) => `${px(p[0]).toFixed(2)},${py(p[1]).toFixed(2)}`).join(" "), class: s.cls }));
      // A line of one point draws nothing: a single point is drawn as a dot.
      if (s.dots || s.points.length === 1)
        for (const p of s.points) svg.appendChild(el("circle", { cx: px(p[0]), cy: py(p[1]), r: s.dots ? 1.8 : 2.6, class: "dot " + s.cls }));
    }
  });
  svg.appendChild(el("line", { x1: L, x2: W - R, y1: H - B, y2: H - B, class: "axis" }));
  for (const m of plan.marks || []) {
    const x = px(m.x), y = H - B - 5;
    svg.appendChild(el("path", { d: `M${x - 3},${y - 3}L${x + 3},${y + 3}M${x - 3},${y + 3}L${x + 3},${y - 3}`, class: "gap " + m.cls }));
  }
  if (plan.marker !== undefined && plan.marker >= x0 && plan.marker <= x1)
    svg.appendChild(el("line", { x1: px(plan.marker), x2: px(plan.marker), y1: T, y2: H - B, class: "here" }));
}
