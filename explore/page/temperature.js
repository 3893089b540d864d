// The temperature panel: on the physical model with a spring and a frame
// material chosen, the frame-inclusive drift, both views (the boom free
// under its weight, with its window; the boom re-centred by re-trimming
// the weight), what nulls the boom's drift, and, asked, how closely the
// spring's modulus coefficient must be held for a window.  The spring's
// coefficient is the α beside the figures (the material's when chosen, or
// the builder's own, as a design file's alpha).

import { api } from "./api.js";
import { $ } from "./dom.js";
import { generation, withButtonsDisabled } from "./evaluation.js";
import { readAlpha, readPositive, readSuspension, sayRefusal } from "./form.js";
import { modelMembers } from "./instrument.js";
import { sig, signed } from "./numbers.js";

const PATH = "/api/temperature";

// The request's members, or null (with the reason shown) when the page
// cannot ask: the legacy model, no spring material, a field not right.
function members(s) {
  const model = modelMembers(PATH);
  const spring = $("spring_material").value;
  if (model === null || !model.model || !spring) {
    $("temperature_note").className = "note";
    $("temperature_note").textContent = !model || !model.model
      ? "the physical model's: choose it, and the spring's and the frame's materials"
      : "choose the spring's material: the drift with the expansions is the spring's and the frame's";
    $("temperature_figures").innerHTML = "";
    return null;
  }
  const alpha = readAlpha();
  return { suspension: s, ...model, spring_material: spring, frame_material: $("frame_material").value,
    ...(alpha === null ? {} : { modulus_tc: alpha }) };
}

const limit = (l) => (l === null ? "the 10 K looked at" : l);

function showFigures(d) {
  const w = d.window;
  const table = $("temperature_figures");
  table.innerHTML = "";
  const row = (label, value) => {
    const r = table.insertRow();
    r.insertCell().textContent = label;
    r.insertCell().textContent = value;
  };
  $("temperature_note").className = "note";
  $("temperature_note").textContent = `${d.spring.name.replace(/_/g, " ")} (dE/E/dT ${sig(d.spring.modulus_tc, 3)} /K) in ${d.frame.name}`;
  if (w.status !== "converged") {
    row("drift", `– (${w.status.replace(/_/g, " ")})`);
    return;
  }
  row("boom free under its weight", `${sig(w.drift_mm_per_K, 4)} mm/K at the mass · the period ${signed(w.period_per_kelvin, 4)} s/K`);
  row("window, boom free", `${sig(w.low, 3)} K … ${signed(w.high, 3)} K (the boom within ±${sig(d.travel_mm, 3)} mm, the period within ±10 %; ended by ${limit(w.low_limit)}, ${limit(w.high_limit)})`);
  row("boom re-centred", `the period ${signed(w.recentred_period_per_kelvin, 4)} s/K · re-trim ${sig(w.recentred_mass_g_per_K, 4)} g/K`);
  const or = (v) => (v === null ? "none" : `${sig(v, 4)} /K`);
  row("spring's dE/E/dT that holds the boom", or(d.compensating_modulus_tc));
  row("frame expansion that holds the boom", or(d.compensating_frame_expansion));
  row("frame expansion, boom re-centred", or(d.recentred_compensating_frame_expansion));
}

export async function updateTemperature(s) {
  const body = members(s);
  if (body === null) return;
  const seq = generation();
  const r = await api(PATH, body);
  if (seq !== generation()) return;
  if (!r.ok) {
    $("temperature_figures").innerHTML = "";
    sayRefusal("temperature_note", r, { own: { modulus_tc: "alpha" } });
    return;
  }
  showFigures(r.data);
}

async function hold() {
  const s = readSuspension();
  const window = readPositive("temperature_window", "the window");
  if (!s || window === null) return;
  const body = members(s);
  if (body === null) return;
  $("temperature_hold_result").className = "result";
  $("temperature_hold_result").textContent = "holding …";
  const r = await withButtonsDisabled(() => api(PATH, { ...body, window_kelvin: window }));
  if (!r.ok) {
    sayRefusal("temperature_hold_result", r, { own: { window_kelvin: "temperature_window", modulus_tc: "alpha" } });
    return;
  }
  showFigures(r.data);
  const h = r.data.hold;
  $("temperature_hold_result").className = "result" + (h.found ? "" : " bad");
  $("temperature_hold_result").textContent = h.found
    ? `±${sig(h.window_kelvin, 3)} K within ±10 %: dE/E/dT ${sig(h.low, 4)} … ${sig(h.high, 4)} /K (the null ${sig(h.compensating, 4)} /K; ${h.windows} windows)`
    : h.message;
}

export function wireTemperature() {
  $("temperature_hold").addEventListener("click", hold);
}
