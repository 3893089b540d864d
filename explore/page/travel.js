// The period across the boom's travel, refreshed a little after each
// evaluation and whenever its angle changes.

import { api } from "./api.js";
import { $ } from "./dom.js";
import { clearChart, drawChart, gaps } from "./chart.js";
import { generation } from "./evaluation.js";
import { readNumber, sayRefusal } from "./form.js";
import { modelMembers } from "./instrument.js";
import { plural } from "./numbers.js";

// The positions of the chart.
const POINTS = 21;
// The latest travel asked for (an angle typed asks again): the replies to
// the ones before are dropped.
let asked = 0;

export async function updateTravel(s) {
  // The angle's range is the library's, said when it refuses one.
  const max = readNumber("travel_angle");
  if (max === null) {
    $("travel_chart").classList.add("stale");  // the chart of the last good angle
    return;
  }
  const seq = generation(), mine = ++asked;
  const r = await api("/api/travel", { suspension: s, max_angle: max, points: POINTS, ...modelMembers("/api/travel") });
  if (seq !== generation() || mine !== asked) return;
  if (!r.ok) {
    sayRefusal("travel_note", r);
    if (r.data.field === "max_angle") $("travel_chart").classList.add("stale");  // the chart of the last good angle
    else clearChart($("travel_chart"));
    return;
  }
  const all = r.data.points;
  const pts = all.filter((p) => p.period !== null).map((p) => [p.angle, p.period]);
  const failed = all.filter((p) => p.status !== "converged").length;
  const flat = all.length - pts.length - failed;
  const gone = [];
  if (failed) gone.push(`${plural(failed, "position")} where the solve failed (red ×)`);
  if (flat) gone.push(`${plural(flat, "position")} without a restoring force, fr² ≤ 0 (grey ×)`);
  delete $("travel_note").dataset.mend;
  $("travel_note").className = "note";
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
