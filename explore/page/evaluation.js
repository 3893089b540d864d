// The evaluation of the fields and its figures: asked a little after each
// edit, shown when its reply is the latest, dimmed while the fields are not
// those of the figures.

import { api, refusal } from "./api.js";
import { $, busy, note } from "./dom.js";
import { markReply, readAlpha, readSuspension } from "./form.js";
import { modelMembers, withMaterials } from "./instrument.js";
import { plural, sig } from "./numbers.js";
import { G_PER_KP, MM_PER_CM } from "./units.js";

// The figures of an evaluation, dimmed while they are not those of the fields.
const FIGURES = ["period", "fr2", "nlin1", "strain_margin", "mass", "clamp", "drift", "status", "period_error",
  "other_period", "drawing"];
// Drawn from their own requests a little after the evaluation: dimmed with the
// figures, and shown again as their replies come.
const SIDE = ["tolerances", "travel_chart"];

const state = {
  seq: 0,            // the latest evaluation asked for; older replies are dropped
  timer: null,       // the debounce of the evaluation
  sideTimer: null,   // the debounce of the side panels' requests
  svg: "",           // the last drawing, for the export
  stale: false,      // the figures are not those of the fields (a field is not right)
};
// Called with the suspension of each evaluation shown, at once and a little later.
const shown = { now: [], later: [] };

// The count of evaluations asked for: a reply asked for under an earlier
// count is of a suspension the fields no longer hold.
export const generation = () => state.seq;

// The drawing of the suspension shown, and whether it is of the fields.
export const drawing = () => state.svg;
export const isStale = () => state.stale;

// `listener(s)` with the suspension s of each evaluation shown: at once, or
// (later) a little after, so that a run of edits asks for it once.
export function onEvaluated(listener, later) {
  (later ? shown.later : shown.now).push(listener);
}

export function scheduleEvaluate(delay) {
  clearTimeout(state.timer);
  state.timer = setTimeout(evaluateNow, delay);
}

// A field is being edited: nothing is asked while it is not right, and the
// figures are dimmed until the evaluation is back.
export function fieldsChanged(error) {
  if (error) {
    // Nothing else changes: the figures stay those of the last good
    // suspension, marked as such.
    note(error, "bad");
    setStale(error);
    clearTimeout(state.timer);
    return;
  }
  for (const id of FIGURES.concat(SIDE)) $(id).classList.add("stale");  // until the evaluation is back
  scheduleEvaluate(150);
}

// The figures shown are the last valid suspension's, not the fields': dim
// them, say why, and offer no export of the drawing.
function setStale(reason) {
  state.stale = true;
  for (const id of FIGURES.concat(SIDE)) $(id).classList.add("stale");
  $("stale_note").textContent = `These figures are of the last valid suspension, not of the fields: ${reason}.`;
  $("export_svg").disabled = true;
}
function clearStale() {
  state.stale = false;
  for (const id of FIGURES) $(id).classList.remove("stale");
  $("stale_note").textContent = "";
  $("export_svg").disabled = false;
}

export async function evaluateNow() {
  const s = readSuspension();
  const alpha = readAlpha();
  const model = modelMembers();
  if (!s || alpha === null || model === null) {
    note("a field is not right: it is marked; nothing was evaluated", "bad");
    setStale("a field is not right (it is marked)");
    return;
  }
  const seq = ++state.seq;
  busy(+1);
  const r = await api("/api/evaluate", { suspension: s, alpha, ...withMaterials(model) });
  busy(-1);
  if (seq !== state.seq) return;  // a newer edit has been sent since
  if (!r.ok) {
    markReply(r);
    note(refusal(r), "bad");
    setStale(refusal(r));
    return;
  }
  note("evaluated " + new Date().toLocaleTimeString(), "");
  clearStale();
  showEvaluation(r.data.evaluation);
  showModelFigures(r.data);
  for (const listener of shown.now) listener(s);
  state.svg = r.data.svg || "";
  $("drawing").innerHTML = state.svg.replace(/^<\?xml[^>]*>\s*/, "");
  clearTimeout(state.sideTimer);
  state.sideTimer = setTimeout(() => { for (const listener of shown.later) listener(s); }, 350);
}

// A failed solve leaves zeros in every figure but rlim: they are shown as
// "–", and the status says why.
function showEvaluation(e) {
  const converged = e.status === "converged";
  const shownSig = (v, digits) => (converged ? sig(v, digits) : "–");
  $("period").textContent = e.period === null || !converged ? (converged ? "none" : "–") : sig(e.period, 4);
  $("period").dataset.value = e.period === null || !converged ? "" : String(e.period);
  // The tuning's target when none is typed: the fields' own period.
  $("tune_target").placeholder = e.period === null || !converged ? "the fields'" : sig(e.period, 6);
  $("period").title = !converged ? "the solve failed: no figures"
    : e.period === null ? "fr² is not positive: no free period" : `${e.period} s`;
  $("fr2").textContent = shownSig(e.fr2, 6);
  $("fr2").classList.toggle("bad", converged && e.fr2 <= 0);
  $("nlin1").textContent = shownSig(e.nlin1, 5);
  const margin = $("strain_margin");
  margin.textContent = shownSig(e.strain_margin, 4);
  margin.classList.toggle("bad", converged && e.overstrained);
  margin.classList.toggle("good", converged && !e.overstrained);
  $("strain_detail").textContent = converged
    ? `rmin ${sig(e.rmin, 4)} cm / rlim ${sig(e.rlim, 4)} cm` + (e.overstrained ? ": past the strain limit" : "")
    : "";
  $("mass").textContent = converged ? `${sig(e.mass, 5)} · ${sig(e.mass_energy, 5)}` : "–";
  $("masslim").textContent = converged ? `masslim ${sig(e.masslim, 4)} kp` : "";
  $("clamp").textContent = converged ? `${sig(e.xfrc, 5)}, ${sig(e.yfrc, 5)} · ${sig(e.torq, 5)}` : "–";
  $("drift").textContent = !converged ? "–"
    : e.fr2 > 0 ? `${sig(e.drift_per_kelvin * MM_PER_CM, 4)} mm/K · mass trim ${sig(e.mass_trim_per_kelvin * G_PER_KP, 4)} g/K`
    : "– (no restoring force)";
  const st = $("status");
  st.textContent = converged
    ? `converged, ${plural(e.blf_calls, "bending line")}`
    : e.message ? `not evaluated: ${e.message}`
    : `solve failed at boom angle ${e.failed_angle > 0 ? "+" : ""}${e.failed_angle} rad: the spring cannot reach its ` +
      "second clamp with these angles, so there are no figures";
  st.classList.toggle("bad", !converged);
  st.classList.toggle("good", converged);
}

// The figures only the physical model has, and the other model's period.
function showModelFigures(d) {
  const p = d.physical;
  if (!p) {
    $("period_error").textContent = "–";
    $("period_error").title = "the legacy model gives no error estimate";
    $("physical_detail").textContent = "legacy model";
    $("other_label").textContent = "physical period";
    $("other_period").textContent = "–";
    $("other_period").title = "choose the physical model to see its figures";
    return;
  }
  const ok = p.status === "converged";
  $("period_error").textContent = !ok ? "–" : p.period === null ? "no period"
    : `±${sig(p.period_error, 2)} s · ${sig(p.inertia, 5)}`;
  $("period_error").title = ok ? `the period's error estimate from that of fr² (±${p.fr2_error} 1/s²)` : p.message;
  $("physical_detail").textContent = ok ? `${p.steps} steps, stiffness ${sig(p.stiffness, 4)} kp·cm/rad` +
    (p.flexure_load ? `, flexure load ${sig(p.flexure_load, 3)}` : "") : `physical: ${p.status}`;
  $("other_label").textContent = "legacy period";
  const l = d.legacy;
  $("other_period").textContent = l.status !== "converged" ? "–" : l.period === null ? "none" : `${sig(l.period, 6)} s`;
  $("other_period").title = "the 64-segment evaluation of the same fields";
  if (d.temperature) {
    const t = d.temperature;
    $("drift").textContent = t.status !== "converged" ? "– (no drift: " + t.status.replace(/_/g, " ") + ")"
      : `${sig(t.drift_mm_per_K, 4)} mm/K · ${sig(t.period_per_kelvin, 3)} s/K (${t.spring_material.replace(/_/g, " ")} in ${t.frame_material})`;
  }
}

// Disables the page's buttons while a request runs; gives the focus back to
// where it was when a disabled button took it away.
export async function withButtonsDisabled(work) {
  const focused = document.activeElement;
  for (const b of document.querySelectorAll(".tools button")) b.disabled = true;
  try {
    return await work();
  } finally {
    for (const b of document.querySelectorAll(".tools button")) b.disabled = false;
    $("export_svg").disabled = state.stale;
    if (focused && focused !== document.body && document.activeElement !== focused) focused.focus();
  }
}
