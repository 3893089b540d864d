// The sweep of one parameter: the period and the strain margin across its
// range, about the suspension of the fields.

import { api } from "./api.js";
import { $, busy, mendFirst } from "./dom.js";
import { clearChart, drawChart, gaps } from "./chart.js";
import { FIELDS, readAlpha, readNumber, readSuspension, sayRefusal } from "./form.js";
import { modelMembers } from "./instrument.js";
import { plural } from "./numbers.js";

let last = null;  // the last sweep: {about: its suspension, field, chart}

const readFrom = () => readNumber("sweep_from"), readTo = () => readNumber("sweep_to");
// The count of points (its range is the library's, said when it refuses one).
const readPoints = () => readNumber("sweep_points");

function sweepNote(text, cls) {
  delete $("sweep_note").dataset.mend;
  $("sweep_note").textContent = text;
  $("sweep_note").className = "note" + (cls ? " " + cls : "");
}

async function runSweep() {
  const s = readSuspension();
  const from = readFrom(), to = readTo(), points = readPoints();
  const alpha = readAlpha();
  const model = modelMembers("/api/sweep");
  if (!s || from === null || to === null || points === null || alpha === null || model === null) {
    mendFirst("sweep_note");
    return;
  }
  const name = $("sweep_field").value;
  busy(+1);
  sweepNote("sweeping…");
  const r = await api("/api/sweep", { suspension: s, field: name, from, to, points, alpha, ...model });
  busy(-1);
  if (!r.ok) {
    last = null;
    $("sweep_stale").textContent = "";
    clearChart($("sweep_chart"));
    sayRefusal("sweep_note", r);
    return;
  }
  const p = r.data.points;
  const withPeriod = p.filter((q) => q.period !== null);
  const solved = p.filter((q) => q.status === "converged");
  sweepNote(`${plural(p.length, "suspension")}; ${plural(p.length - solved.length, "failed solve")} ` +
    `(red ×), ${p.length - withPeriod.length - (p.length - solved.length)} more without a period (grey ×). ` +
    "Blue: period; red dashed: strain margin (below the dotted line 1: overstrained).");
  last = { about: s, field: name, chart: {
    xlabel: name,
    xs: p.map((q) => q.value),
    marks: gaps(p.map((q) => [q.value, q])),
    left: { label: "period, s", series: [{ points: withPeriod.map((q) => [q.value, q.period]), cls: "period" }] },
    right: { label: "rmin/rlim", limit: 1, series: [{ points: solved.map((q) => [q.value, q.strain_margin]), cls: "margin" }] },
  } };
  followSweep(s);
}

// The sweep holds every field but the swept one: while the others are those
// it was swept about, its line marks where the fields are; once another
// field has changed, it is of another suspension, and says so.
export function followSweep(s) {
  if (!last) return;
  const moved = FIELDS.filter((f) => f !== last.field && s[f] !== last.about[f]);
  $("sweep_chart").classList.toggle("stale", moved.length > 0);
  $("sweep_stale").textContent = moved.length === 0 ? ""
    : `This sweep is of another suspension: ${moved.join(", ")} ${moved.length === 1 ? "has" : "have"} changed since. Sweep again.`;
  drawChart($("sweep_chart"), { ...last.chart, marker: moved.length === 0 ? s[last.field] : last.about[last.field] });
}

export function wireSweep() {
  $("run_sweep").addEventListener("click", runSweep);
  // A mark on these goes as soon as the value is right, not at the next press of their button.
  $("sweep_from").addEventListener("input", readFrom);
  $("sweep_to").addEventListener("input", readTo);
  $("sweep_points").addEventListener("input", readPoints);
}
