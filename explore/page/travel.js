// The period across the boom's travel, refreshed a little after each
// evaluation and whenever its angle changes.

import { api } from "./api.js";
import { $, markField } from "./dom.js";
import { clearChart, drawChart, gaps } from "./chart.js";
import { generation } from "./evaluation.js";
import { markReply } from "./form.js";
import { modelMembers } from "./instrument.js";
import { parseNumber, plural } from "./numbers.js";

// The positions of the chart.
const POINTS = 21;

export async function updateTravel(s) {
  const max = parseNumber($("travel_angle").value);
  const bad = max === null || !(max > 0 && max <= 0.5);
  markField("travel_angle", bad ? "an angle above 0 and at most 0.5 rad" : "");
  if (bad) {
    $("travel_chart").classList.add("stale");  // the chart of the last good angle
    return;
  }
  const seq = generation();
  const r = await api("/api/travel", { suspension: s, max_angle: max, points: POINTS, ...modelMembers("/api/travel") });
  if (seq !== generation()) return;
  if (!r.ok) {
    clearChart($("travel_chart"));
    markReply(r);
    $("travel_note").textContent = r.data.error || "";
    return;
  }
  const all = r.data.points;
  const pts = all.filter((p) => p.period !== null).map((p) => [p.angle, p.period]);
  const failed = all.filter((p) => p.status !== "converged").length;
  const flat = all.length - pts.length - failed;
  const gone = [];
  if (failed) gone.push(`${plural(failed, "position")} where the solve failed (red ×)`);
  if (flat) gone.push(`${plural(flat, "position")} without a restoring force, fr² ≤ 0 (grey ×)`);
  $("travel_note").textContent = gone.length ? gone.join("; ") : `a period at each of the ${all.length} positions`;
  $("travel_chart").classList.remove("stale");
  drawChart($("travel_chart"), {
    xlabel: "boom angle, rad",
    xs: all.map((p) => p.angle),
    marks: gaps(all.map((p) => [p.angle, p])),
    left: { label: "period, s", series: [{ points: pts, cls: "period", dots: true }] },
    marker: 0,
  });
}
