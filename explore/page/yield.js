// The yield study: the shop's tolerances of the fields' design, the knob the
// builder turns within its range; the server builds them all (/api/yield)
// and answers the fraction unstable before tuning, the fraction the knob
// brings back, each tolerance's share of the spread, and the histograms of
// the period and of the knob's setting, drawn here as charts.  Stop closes
// the request, and the server drops its work.

import { api } from "./api.js";
import { $, busy, markField, mendFirst, result } from "./dom.js";
import { readNumber, readSuspension, sayRefusal } from "./form.js";
import { modelMembers } from "./instrument.js";
import { parseNumber, plural, sig, signed } from "./numbers.js";
import { extent, fraction, niceTicks } from "./ticks.js";

const SVG_NS = "http://www.w3.org/2000/svg";
let running = null;  // the study under way: {controller, started, timer}

// The tolerances typed, one a line: "xu 0.001" (uniform, its half-width) or
// "th normal 1e-5"; null with the text marked when a line is not one.
function readTolerances() {
  const out = {};
  let bad = "";
  for (const [i, line] of $("yield_tolerances").value.split("\n").entries()) {
    const words = line.trim().split(/\s+/).filter(Boolean);
    if (words.length === 0) continue;
    const size = parseNumber(words[words.length - 1]);
    if (size === null || words.length > 3) bad = bad || `line ${i + 1}: a field, "normal" or "uniform" if you like, and a size`;
    else out[words[0]] = words.length === 3 ? [words[1], size] : size;
  }
  markField("yield_tolerances", bad);
  return bad ? null : out;
}

// The study's members of a request (the optimiser's "yield" too), or null
// with the inputs that are not right marked.
export function yieldMembers() {
  const tolerances = readTolerances();
  const builds = readNumber("yield_builds"), seed = readNumber("yield_seed");
  const lo = readNumber("yield_lo"), hi = readNumber("yield_hi");
  let target;
  if ($("yield_target").value.trim() !== "") target = readNumber("yield_target");
  if ([tolerances, builds, seed, lo, hi, target].includes(null)) return null;
  const m = { tolerances, builds, seed, knob: $("yield_knob").value, knob_range: [lo, hi] };
  if (target !== undefined) m.target_period = target;
  return m;
}

function svg(name, attrs, text) {
  const e = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

// The bars of a histogram {lo, hi, counts, below, above, missing}, on the axes of ticks.js.
function drawBars(chart, h, xlabel) {
  while (chart.firstChild) chart.removeChild(chart.firstChild);
  const W = 420, H = 220, L = 44, R = 10, T = 10, B = 34;
  const [x0, x1] = extent([h.lo, h.hi]);
  const [, y1] = extent([0, Math.max(1, ...h.counts)]);
  const px = (v) => L + fraction(v, x0, x1) * (W - L - R);
  const py = (v) => H - B - fraction(v, 0, y1) * (H - T - B);
  const n = h.counts.length;
  h.counts.forEach((k, i) => {
    if (k === 0) return;
    const a = px(h.lo + ((h.hi - h.lo) * i) / n), z = px(h.lo + ((h.hi - h.lo) * (i + 1)) / n);
    chart.appendChild(svg("rect", { class: "bar", x: a, y: py(k), width: Math.max(z - a, 0.5), height: py(0) - py(k) }));
  });
  chart.appendChild(svg("line", { class: "axis", x1: L, y1: H - B, x2: W - R, y2: H - B }));
  chart.appendChild(svg("line", { class: "axis", x1: L, y1: T, x2: L, y2: H - B }));
  for (const t of niceTicks(x0, x1, 5))
    chart.appendChild(svg("text", { x: px(t.v), y: H - B + 14, "text-anchor": "middle" }, t.label));
  for (const t of niceTicks(0, y1, 4))
    chart.appendChild(svg("text", { x: L - 4, y: py(t.v) + 4, "text-anchor": "end" }, t.label));
  const left = [h.below && `${h.below} below`, h.above && `${h.above} above`].filter(Boolean).join(", ");
  chart.appendChild(svg("text", { x: (L + W - R) / 2, y: H - 4, "text-anchor": "middle" }, xlabel + (left ? ` (${left})` : "")));
}

function showStudy(y, unit) {
  const all = y.builds_done;
  result("yield_result",
    `${plural(all, "build")} of ${sig(y.design_period, 5)} s: ${sig(100 * y.fraction_unstable, 3)} % unstable before tuning, ` +
      `${sig(100 * y.fraction_tunable, 3)} % brought to ${sig(y.target_period, 5)} s by ${y.knob} within ` +
      `[${sig(y.knob_range[0], 3)}, ${sig(y.knob_range[1], 3)}] ${unit} (${sig(y.seconds, 3)} s)`,
    y.fraction_tunable > 0.5 ? "good" : "warn");
  const table = $("yield_shares");
  table.innerHTML = `<tr><th>tolerance</th><th>share of the spread</th><th>${y.knob} for it</th></tr>`;
  for (const s of y.shares) {
    const row = table.insertRow();
    for (const text of [s.field, `${sig(100 * s.share, 3)} %`, `${signed(s.setting, 3)} ${unit}`]) row.insertCell().textContent = text;
  }
  drawBars($("yield_periods"), y.period_histogram, `period before tuning, s (${y.period_histogram.missing} with none)`);
  drawBars($("yield_settings"), y.setting_histogram, `change of ${y.knob}, ${unit}`);
}

async function runYield() {
  if (running) return;
  const s = readSuspension();
  const members = yieldMembers();
  const model = modelMembers("/api/yield");
  if (!s || members === null || model === null) return mendFirst("yield_result");
  for (const id of ["yield_periods", "yield_settings", "yield_shares"]) $(id).innerHTML = "";
  const run = (running = { controller: new AbortController(), started: Date.now() });
  $("yield_run").disabled = true;
  $("yield_stop").hidden = false;
  result("yield_result", "");
  const tick = () => { $("yield_progress").textContent = `building ${plural(members.builds, "build")}… ${sig((Date.now() - run.started) / 1000, 2)} s`; };
  tick();
  run.timer = setInterval(tick, 200);
  busy(+1);
  let r;
  try {
    r = await api("/api/yield", { suspension: s, ...members, ...model }, run.controller.signal);
  } finally {
    busy(-1);
    clearInterval(run.timer);
    running = null;
    $("yield_run").disabled = false;
    $("yield_stop").hidden = true;
  }
  if (r.stopped) {
    $("yield_progress").textContent = "stopped: the server dropped the study";
    return;
  }
  $("yield_progress").textContent = "";
  if (!r.ok) return sayRefusal("yield_result", r, { prefix: "yield study: " });
  const unit = $("yield_knob").selectedOptions[0].dataset.unit || "";
  showStudy(r.data, unit);
}

function stopYield() {
  if (running) running.controller.abort();
}

export function wireYield() {
  $("yield_run").addEventListener("click", runYield);
  $("yield_stop").addEventListener("click", stopYield);
  $("yield_tolerances").addEventListener("input", readTolerances);
}
