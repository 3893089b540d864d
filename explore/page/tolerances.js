// The tolerances panel, refreshed a little after each evaluation: the
// library's sensitivities of the period to each parameter, the workshop's
// tolerances beside them, and the workshop's readouts.

import { api, refusal } from "./api.js";
import { $ } from "./dom.js";
import { generation } from "./evaluation.js";
import { UNITS, readAlpha } from "./form.js";
import { modelMembers } from "./instrument.js";
import { sig, signed } from "./numbers.js";
import { PERCENT_PER_ONE, unitShown } from "./units.js";

export async function updateTolerances(s) {
  const seq = generation();
  // Without a modulus coefficient typed, the readouts' drift is on the server's own (steel's).
  const alpha = readAlpha();
  const [r, w] = await Promise.all([api("/api/sensitivities", { suspension: s, ...modelMembers("/api/sensitivities") }),
    api("/api/readouts", { suspension: s, ...(alpha === null ? {} : { alpha }), ...modelMembers("/api/readouts") })]);
  if (seq !== generation()) return;  // the suspension has changed since
  showReadouts(w);
  const table = $("tolerances");
  if (!r.ok) {
    table.innerHTML = "";
    $("tolerance_note").textContent = r.data.error || "";
    return;
  }
  table.classList.remove("stale");
  const base = r.data.base;
  $("tolerance_note").textContent = base.status !== "converged" ? "the solve fails for the suspension shown: no tolerances"
    : base.period === null ? "fr² ≤ 0: the suspension shown has no free period, so no tolerances"
    : "central differences about the suspension shown; – : the period does not depend on it";
  // The tunable tolerances: what the readouts' knob within its range brings back.
  const k = w.ok ? w.data.tuning : null;
  const reach = k ? `${k.knob} ${signed(k.low_workshop, 3)} … ${signed(k.high_workshop, 3)} ${unitShown(k.unit)} brings back` : "tunable";
  table.innerHTML = `<tr><th>parameter</th><th>step</th><th>dT/dp</th><th>±10 % of T</th><th>workshop</th><th>${reach}</th></tr>`;
  const workshop = w.ok ? Object.fromEntries(w.data.tolerances.map((t) => [t.name, t])) : {};
  const withUnit = (text, unit) => (text === "–" || !unit ? text : `${text} ${unit}`);
  for (const p of r.data.parameters) {
    const u = UNITS[p.name] || "";
    const per = u.includes("/") ? `s/(${u})` : `s/${u}`;
    const row = table.insertRow();
    const t = workshop[p.name];
    for (const text of [p.name, withUnit(sig(p.step, 3), u), withUnit(sig(p.dperiod, 4), per),
      withUnit(p.tolerance === null ? "–" : "±" + sig(p.tolerance, 3), u),
      !t || t.value === null ? "–" : withUnit("±" + sig(t.value, 3), unitShown(t.unit)),
      !t || t.tunable === null ? "–" : withUnit("±" + sig(t.tunable, 3), unitShown(t.unit))])
      row.insertCell().textContent = text;
    // The knob's turn per unit of the error, on the tunable cell.
    if (t && t.knob_per_unit !== null && k)
      row.cells[5].title = `${sig(t.knob_per_unit, 4)} ${unitShown(k.unit)} of ${k.knob} per ${unitShown(t.unit)}`;
  }
}

// The workshop's readouts of the suspension shown: the hinge clearance,
// the travel within ±10 % of the period, the drift.
function showReadouts(w) {
  const out = $("readouts");
  if (!w.ok) {
    out.textContent = `workshop readouts: ${refusal(w)}`;
    out.className = "note bad";
    return;
  }
  const d = w.data;
  const c = d.clearance;
  const parts = [c.found ? `hinge clearance ${sig(c.distance_mm, 3)} mm` + (c.distance_mm < c.least_mm ? ` (less than ${c.least_mm} mm)` : "")
    : "hinge clearance –"];
  parts.push(d.travel.width_mm === null ? "travel –" : `travel ${sig(d.travel.low_mm, 3)} … +${sig(d.travel.high_mm, 3)} mm within ±${d.travel.band * PERCENT_PER_ONE} % of T`);
  parts.push(d.drift_mm_per_K === null ? "drift –" : `drift ${sig(d.drift_mm_per_K, 3)} mm/K from the modulus alone, re-trim ${sig(d.mass_trim_g_per_K, 3)} g/K`);
  if (d.clamp_period_per_thickness !== null) parts.push(`clamps ${sig(d.clamp_period_per_thickness, 3)} s per thickness of extra free length at each`);
  const fc = d.flexure_clearance;
  if (fc && fc.found) parts.splice(1, 0, `flexure clearance ${sig(fc.distance_mm, 3)} mm`);
  out.textContent = `workshop (${d.model}): ` + parts.join(" · ");
  // The library's warnings, each on a line of its own.
  const warnings = d.warnings || [];
  const list = document.createElement("ul");
  list.id = "readout_warnings";
  for (const text of warnings) list.appendChild(document.createElement("li")).textContent = text;
  if (warnings.length) out.appendChild(list);
  out.className = "note" + ((c.found && c.distance_mm < c.least_mm) || warnings.length ? " warn" : "");
}
