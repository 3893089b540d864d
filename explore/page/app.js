// quelvint explore: the page's behaviour.  Every figure shown comes from the
// server's JSON API (docs/api-http.md), which answers from the quelvint
// library; this file only reads the fields, asks, and draws the replies.
"use strict";

// The parameters of a suspension come from the server's table
// (/api/parameters) when the page starts: their names in its order, those a
// spring cannot have at zero or below (with what they are), their units as
// the page writes them, and the fifteen of a leaf.in line in its order.
let FIELDS = [];
let POSITIVE = {};
let UNITS = {};
let LEAF_FIELDS = [];
const UNIT_SHOWN = { degrees: "°", "kp/cm^2": "kp/cm²", "kp*cm": "kp·cm" };
// The form starts with the example spring, as its leaf.in line writes it.
const EXAMPLE_LINE = "1 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84";
// A decimal number as a person types it; D as an exponent letter, as leaf.in allows.
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$/;
// The input that holds each request member the server may name in a refusal.
const MEMBER_INPUT = { period: "target_period", mass: "target_mass", budget: "budget", alpha: "alpha", from: "sweep_from",
  to: "sweep_to", points: "sweep_points", field: "sweep_field", max_angle: "travel_angle", model: "model",
  measured_period: "measured_period", knob: "knob", centred: "tune_centred", spring_material: "spring_material", frame_material: "frame_material",
  instrument: "model", target_period: "tune_target", mass_kp: "opt_mass", period_s: "opt_period",
  min_strain_margin: "opt_margin", min_clearance: "opt_clearance", unknown: "opt_unknown", objective: "opt_objective" };
// The instrument's members, from the server's table (/api/instrument): each
// with its name, unit, group, meaning, kind and default; and the materials.
let INSTRUMENT = [];
let MATERIALS = [];
// The endpoints that answer on the physical model (the others are asked on
// the legacy one, and their panels say so).
let PHYSICAL_ENDPOINTS = [];
const INSTRUMENT_UNIT_SHOWN = { "kp*cm/rad": "kp·cm/rad", "kp/cm^2": "kp/cm²", "g/cm^3": "g/cm³", "kg*cm^2": "kg·cm²", "cm/s^2": "cm/s²" };
// The figures of an evaluation, dimmed while they are not those of the fields.
const FIGURES = ["period", "fr2", "nlin1", "strain_margin", "mass", "clamp", "drift", "status", "period_error",
  "other_period", "drawing"];
// Drawn from their own requests a little after the evaluation: dimmed with the
// figures, and shown again as their replies come.
const SIDE = ["tolerances", "travel_chart"];
// Enter in these inputs presses their button.
const ENTER = { measured_period: "tune", tune_target: "tune", target_period: "find_period", target_mass: "find_mass", sweep_from: "run_sweep", sweep_to: "run_sweep",
  sweep_points: "run_sweep", leaf_line: "import_line" };
// A leaf.in line: an option digit, one ignored column, fifteen fields of five columns.
const LEAF_COLUMNS = 77;

const $ = (id) => document.getElementById(id);
const state = {
  seq: 0,            // the latest evaluation asked for; older replies are dropped
  timer: null,       // the debounce of the evaluation
  sideTimer: null,   // the debounce of the tolerances and the travel
  svg: "",           // the last drawing, for the export
  evaluation: null,  // the last evaluation shown
  stale: false,      // the figures are not those of the fields (a field is not right)
  decimals: {},      // per field, the decimals of what was last typed: the arrow keys' step
  swap: null,        // the other suspension of the last search: {texts, label}
  sweep: null,       // the last sweep: {about: its suspension, field, chart}
  tuned: null,       // the last tuning's value for the fields: {field, value}
  optimizing: null,  // the optimiser's run under way: {stop: asked to stop}
};

const plural = (n, one, many) => `${n} ${n === 1 ? one : many || one + "s"}`;

// ---------------------------------------------------------------------------
// Numbers in and out.

function parseNumber(text) {
  const t = text.trim();
  if (!NUMBER.test(t)) return null;
  const v = Number(t.replace(/[dD]/, "e"));
  return Number.isFinite(v) ? v : null;
}

// A field's value, or its message when it cannot be one.
function checkField(name, text) {
  const v = parseNumber(text);
  if (v === null) return { error: text.trim() === "" ? "empty: a number is needed" : `"${text.trim()}" is not a number` };
  if (name in POSITIVE && !(v > 0)) return { error: `${POSITIVE[name]} must be above 0` };
  return { value: v };
}

function sig(v, digits) {
  if (v === null || v === undefined || !Number.isFinite(v)) return "–";
  if (v === 0) return "0";
  const a = Math.abs(v);
  if (a >= 1e6 || a < 1e-4) return v.toExponential(digits - 1);
  return v.toPrecision(digits);
}

// The decimals of a number as typed ("-1.80": 2), null with an exponent.
function decimalsOf(text) {
  const m = text.trim().match(/^[+-]?\d*(?:\.(\d*))?([eEdD][+-]?\d+)?$/);
  if (!m || m[2]) return null;
  return m[1] === undefined ? 0 : m[1].length;
}

// Steps the last digit of a typed number up or down (dir = +1 or -1),
// exactly in decimal: "-1.80" -> "-1.79", "0.050" -> "0.049", "2.1e6" -> "2.2e6".
function stepText(text, dir) {
  const m = text.trim().match(/^([+-]?)(\d*)(?:\.(\d*))?([eEdD][+-]?\d+)?$/);
  if (!m || (m[2] === "" && (m[3] === undefined || m[3] === ""))) return null;
  const intPart = m[2] || "0";
  const frac = m[3] === undefined ? null : m[3];
  const decimals = frac === null ? 0 : frac.length;
  let n = BigInt((m[1] === "-" ? "-" : "") + intPart + (frac || ""));
  n += BigInt(dir);
  const neg = n < 0n;
  let digits = (neg ? -n : n).toString().padStart(decimals + 1, "0");
  let out = decimals > 0 ? digits.slice(0, -decimals) + "." + digits.slice(-decimals) : digits;
  if (frac !== null && decimals === 0) out += ".";
  return (neg ? "-" : "") + out + (m[4] || "");
}

// ---------------------------------------------------------------------------
// The API.

async function api(path, body) {
  let response;
  try {
    response = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  } catch (e) {
    return { ok: false, status: 0, data: { error: "the server does not answer: is quelvint-explore still running?" } };
  }
  let data;
  try {
    data = await response.json();
  } catch (e) {
    data = { error: `reply ${response.status} is not JSON` };
  }
  return { ok: response.ok, status: response.status, data };
}

let busyCount = 0;
function busy(delta) {
  busyCount += delta;
  $("busy").hidden = busyCount === 0;
}
// A refusal for a field that is marked: "mend the marked fields first".  It
// goes with the first edit, as the marks themselves go with the mending.
function mendFirst(id, text) {
  $(id).textContent = text || "mend the marked fields first";
  $(id).className = ($(id).classList.contains("result") ? "result" : "note") + " bad";
  $(id).dataset.mend = "";
}
function forgetMendNotes() {
  for (const e of document.querySelectorAll("[data-mend]")) {
    e.textContent = "";
    delete e.dataset.mend;
  }
}
function note(text, cls) {
  const n = $("note");
  n.textContent = text;
  n.className = "note " + (cls || "");
}

// ---------------------------------------------------------------------------
// The form.

// Marks an input as invalid with its message beside it (in "<id>_msg"), or
// clears the mark when the message is empty.
function markField(id, message) {
  const input = $(id);
  const msg = $(id + "_msg");
  input.classList.toggle("invalid", !!message);
  if (message) input.setAttribute("aria-invalid", "true");
  else input.removeAttribute("aria-invalid");
  if (msg) {
    msg.textContent = message || "";
    input.setAttribute("aria-describedby", msg.id);
  }
}

// A refusal that names a member: shown at the input that holds it.
function markReply(r) {
  const f = r.data.field || "";
  const id = FIELDS.includes(f) ? f : f.startsWith("instrument.") ? "in_" + f.slice(11)
    : f.startsWith("bounds.") ? "opt_pm_" + f.slice(7) : MEMBER_INPUT[f];
  if (id) markField(id, r.data.error);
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

// The model's members of a request: none for the legacy model (its
// requests are those of a client that knows no model), the model and the
// instrument for the physical one; null when an instrument field is not right.
function modelMembers(path) {
  if ($("model").value === "legacy" || (path && !PHYSICAL_ENDPOINTS.includes(path))) return {};
  const instrument = readInstrument();
  return instrument === null ? null : { model: "physical", instrument };
}

// The instrument the form holds: the hinge as chosen (none, a stiffness, a
// crossed flexure), the body's size unless it is a point, every other member.
function readInstrument() {
  const hinge = $("hinge").value;
  const shape = $("in_mass_shape").value;
  const out = {};
  let good = true;
  for (const f of INSTRUMENT) {
    if (f.name === "hinge_stiffness" && hinge !== "stiffness") continue;
    if (f.name.startsWith("flexure_") && hinge !== "flexure") continue;
    if ((f.name === "mass_diameter" || f.name === "mass_density") && shape === "point") continue;
    if (f.name === "mass_density" && shape !== "sphere") continue;
    const input = $("in_" + f.name);
    if (f.kind === "flag") out[f.name] = input.checked;
    else if (f.kind === "choice" || f.kind === "material") out[f.name] = input.value;
    else {
      const v = parseNumber(input.value);
      const whole = f.kind === "count";
      const error = v === null ? (input.value.trim() === "" ? "empty: a number is needed" : `"${input.value.trim()}" is not a number`)
        : whole && !(Number.isInteger(v) && v >= f.least) ? `must be ${f.rule}`
        : !whole && !inRange(f, v) ? `must be ${f.rule}` : "";
      markField(input.id, error);
      if (error) good = false;
      else out[f.name] = v;
    }
  }
  return good ? out : null;
}

// Whether a number keeps the range of its row of the server's table: at
// least (or above) `least`, below `below`, each where there is one.
function inRange(f, v) {
  if (f.least !== null && f.least !== undefined && (f.above ? !(v > f.least) : !(v >= f.least))) return false;
  return f.below === null || f.below === undefined || v < f.below;
}

// The crossed flexure's material chosen: its modulus and Poisson ratio
// into the strips' rows (which may then be changed by hand).
function chooseFlexureMaterial() {
  const m = MATERIALS.find((x) => x.name === $("in_flexure_material").value);
  if (!m) return;
  for (const [name, v] of [["in_flexure_modulus", m.modulus], ["in_flexure_poisson", m.poisson]])
    if ($(name)) {
      $(name).value = String(v);
      markField(name, "");
    }
}

// The instrument's rows that the hinge and the body chosen use; the whole
// section idle under the legacy model, which has no instrument.
// Each panel whose requests the physical model does not reach says so.
const PANEL_ENDPOINT = { design_model: "/api/period", tolerances_model: "/api/sensitivities", tuning_model: "/api/tune",
  travel_model: "/api/travel", sweep_model: "/api/sweep", optimize_model: "/api/optimize" };
function showPanelModels() {
  const physical = $("model").value === "physical";
  for (const [id, path] of Object.entries(PANEL_ENDPOINT))
    $(id).textContent = physical ? (PHYSICAL_ENDPOINTS.includes(path) ? "physical model" : "legacy model") : "";
}

function showInstrumentRows() {
  showPanelModels();
  const hinge = $("hinge").value;
  const shape = $("in_mass_shape").value;
  for (const f of INSTRUMENT) {
    const off = (f.name === "hinge_stiffness" && hinge !== "stiffness") || (f.name.startsWith("flexure_") && hinge !== "flexure")
      || (f.name === "mass_diameter" && shape === "point") || (f.name === "mass_density" && shape !== "sphere");
    $("in_" + f.name).closest("tr").classList.toggle("off", off);
  }
  const legacy = $("model").value === "legacy";
  $("instrument").disabled = legacy;
  $("frame_material").disabled = legacy;
  $("instrument_note").textContent = legacy
    ? "The legacy model knows no instrument: a point mass at mass_arm, a massless spring, no hinge stiffness."
    : "Each part left at its default is left out: with all of them the model is the legacy suspension in its continuum limit.";
}

// The form of the instrument, one row for each member of the server's table.
async function buildInstrument() {
  const r = await api("/api/instrument", {});
  if (!r.ok) {
    note(`the instrument's table could not be read: ${r.data.error}`, "bad");
    return false;
  }
  INSTRUMENT = r.data.fields;
  MATERIALS = r.data.materials;
  PHYSICAL_ENDPOINTS = r.data.physical_endpoints;
  for (const m of MATERIALS) {
    const text = `${m.name.replace(/_/g, " ")} (E ${sig(m.modulus, 3)} kp/cm²)`;
    if (m.spring) $("spring_material").appendChild(html("option", { value: m.name }, text));
    $("frame_material").appendChild(html("option", { value: m.name }, m.name.replace(/_/g, " ")));
  }
  $("frame_material").value = MATERIALS.some((m) => m.name === "steel") ? "steel" : MATERIALS[0].name;
  const body = $("instrument_fields");
  let group = null;
  const row = (id, label, entry, meaning) => {
    const tr = html("tr", { class: "field" });
    const name = html("td", { class: "name" });
    name.appendChild(html("label", { for: id }, label));
    tr.append(name, entry, html("td", { class: "meaning" }, meaning));
    body.appendChild(tr);
  };
  for (const f of INSTRUMENT) {
    if (f.group !== group) {
      group = f.group;
      const head = html("tr", { class: "group" });
      head.appendChild(html("th", { colspan: "3" }, group));
      body.appendChild(head);
      if (group === "hinge") {
        const entry = html("td", { class: "entry" });
        const choose = html("select", { id: "hinge" });
        for (const [v, t] of [["none", "none"], ["stiffness", "a stiffness"], ["flexure", "a crossed flexure"]])
          choose.appendChild(html("option", { value: v }, t));
        entry.appendChild(choose);
        row("hinge", "hinge", entry, "what holds the boom at its axis");
      }
    }
    const id = "in_" + f.name;
    const entry = html("td", { class: "entry" });
    let input;
    if (f.kind === "choice" || f.kind === "material") {
      input = html("select", { id });
      const options = f.kind === "choice" ? f.choices : MATERIALS.map((m) => m.name);
      for (const o of options) input.appendChild(html("option", { value: o }, o.replace(/_/g, " ")));
      if (f.kind === "material") input.value = MATERIALS.some((m) => m.name === "beryllium_copper") ? "beryllium_copper" : options[0];
      else input.value = f.default;
    } else if (f.kind === "flag") {
      input = html("input", { id, type: "checkbox" });
      input.checked = !!f.default;
    } else {
      input = html("input", { id, type: "text", inputmode: "decimal", spellcheck: "false", autocomplete: "off" });
      input.value = String(f.default);
    }
    entry.appendChild(input);
    // A ratio ("1") shows no unit.
    if (f.unit && f.unit !== "1") entry.appendChild(html("span", { class: "unit" }, INSTRUMENT_UNIT_SHOWN[f.unit] || f.unit));
    entry.appendChild(html("div", { class: "msg", id: `${id}_msg`, role: "alert" }));
    row(id, f.name, entry, f.meaning);
  }
  // A flexure's strips start at a size a small instrument has: 5 mm free, 0.05 mm thick, 10 mm wide.
  const start = { flexure_width: "1.0", flexure_length: "0.5", flexure_thickness: "0.005" };
  for (const [name, text] of Object.entries(start)) if ($("in_" + name)) $("in_" + name).value = text;
  chooseFlexureMaterial();
  return true;
}

// A spring material chosen: its modulus into em, its strain limit and
// Poisson ratio into the instrument, its modulus coefficient into alpha.
function chooseMaterial() {
  const m = MATERIALS.find((x) => x.name === $("spring_material").value);
  if (m) {
    $("em").value = String(m.modulus);
    markField("em", "");
    $("in_strain_limit").value = String(m.strain_limit);
    $("in_poisson").value = String(m.poisson);
    $("alpha").value = String(m.modulus_tc);
  }
  scheduleEvaluate(0);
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

// The suspension the fields hold, or null (with every bad field marked).
function readSuspension() {
  const s = {};
  let good = true;
  for (const name of FIELDS) {
    const r = checkField(name, $(name).value);
    markField(name, r.error);
    if (r.error) good = false;
    else s[name] = r.value;
  }
  return good ? s : null;
}

function readAlpha() {
  const v = parseNumber($("alpha").value);
  markField("alpha", v === null ? `"${$("alpha").value.trim()}" is not a number` : "");
  return v;
}

// The fields' texts as typed.
function fieldTexts() {
  return Object.fromEntries(FIELDS.map((name) => [name, $(name).value]));
}

// Writes texts into the fields.  A field whose text already reads as the same
// double keeps it ("2.1e6" is not rewritten as "2100000"), and with it the
// step of its arrow keys.
function writeTexts(texts) {
  for (const name of FIELDS) {
    const text = texts[name];
    if (text === undefined) continue;
    if (parseNumber($(name).value) !== parseNumber(text) || parseNumber(text) === null) $(name).value = text;
    markField(name, "");
  }
  $("export_out").textContent = "";  // an export of the fields before
}

function setFields(s) {
  const texts = {};
  for (const name of FIELDS)
    if (s[name] !== undefined && s[name] !== null) texts[name] = String(s[name]);  // shortest text of the same double
  writeTexts(texts);
}

function scheduleEvaluate(delay) {
  clearTimeout(state.timer);
  state.timer = setTimeout(evaluateNow, delay);
}

// ---------------------------------------------------------------------------
// The evaluation and its figures.

async function evaluateNow() {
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
  const body = Object.assign({ suspension: s, alpha }, model);
  if (model.model === "physical" && $("spring_material").value) {
    body.spring_material = $("spring_material").value;
    body.frame_material = $("frame_material").value;
  }
  const r = await api("/api/evaluate", body);
  busy(-1);
  if (seq !== state.seq) return;  // a newer edit has been sent since
  if (!r.ok) {
    markReply(r);
    note(r.data.error || `error ${r.status}`, "bad");
    setStale(r.data.error || `error ${r.status}`);
    return;
  }
  note("evaluated " + new Date().toLocaleTimeString(), "");
  clearStale();
  showEvaluation(r.data.evaluation);
  showModelFigures(r.data);
  followSweep(s);
  state.svg = r.data.svg || "";
  $("drawing").innerHTML = state.svg.replace(/^<\?xml[^>]*>\s*/, "");
  clearTimeout(state.sideTimer);
  state.sideTimer = setTimeout(() => { updateTolerances(s); updateTravel(s); }, 350);
}

// A failed solve leaves zeros in every figure but rlim: they are shown as
// "–", and the status says why.
function showEvaluation(e) {
  state.evaluation = e;
  const converged = e.status === "converged";
  const shown = (v, digits) => (converged ? sig(v, digits) : "–");
  $("period").textContent = e.period === null || !converged ? (converged ? "none" : "–") : sig(e.period, 4);
  $("period").dataset.value = e.period === null || !converged ? "" : String(e.period);
  // The tuning's target when none is typed: the fields' own period.
  $("tune_target").placeholder = e.period === null || !converged ? "the fields'" : sig(e.period, 6);
  $("period").title = !converged ? "the solve failed: no figures"
    : e.period === null ? "fr² is not positive: no free period" : `${e.period} s`;
  $("fr2").textContent = shown(e.fr2, 6);
  $("fr2").classList.toggle("bad", converged && e.fr2 <= 0);
  $("nlin1").textContent = shown(e.nlin1, 5);
  const margin = $("strain_margin");
  margin.textContent = converged ? sig(e.strain_margin, 4) : "–";
  margin.classList.toggle("bad", converged && e.overstrained);
  margin.classList.toggle("good", converged && !e.overstrained);
  $("strain_detail").textContent = converged
    ? `rmin ${sig(e.rmin, 4)} cm / rlim ${sig(e.rlim, 4)} cm` + (e.overstrained ? ": past the strain limit" : "")
    : "";
  $("mass").textContent = converged ? `${sig(e.mass, 5)} · ${sig(e.mass_energy, 5)}` : "–";
  $("masslim").textContent = converged ? `masslim ${sig(e.masslim, 4)} kp` : "";
  $("clamp").textContent = converged ? `${sig(e.xfrc, 5)}, ${sig(e.yfrc, 5)} · ${sig(e.torq, 5)}` : "–";
  $("drift").textContent = !converged ? "–"
    : e.fr2 > 0 ? `${sig(e.drift_per_kelvin * 1e4, 4)} µm/K · mass trim ${sig(e.mass_trim_per_kelvin * 1e3, 4)} g/K`
    : "– (no restoring force)";
  const st = $("status");
  st.textContent = converged
    ? `converged, ${plural(e.blf_calls, "bending line")}`
    : `solve failed at boom angle ${e.failed_angle > 0 ? "+" : ""}${e.failed_angle} rad: the spring cannot reach its ` +
      "second clamp with these angles, so there are no figures";
  st.classList.toggle("bad", !converged);
  st.classList.toggle("good", converged);
}

// ---------------------------------------------------------------------------
// Tolerances and travel, refreshed a little after each evaluation.

async function updateTolerances(s) {
  const seq = state.seq;
  const [r, w] = await Promise.all([api("/api/sensitivities", Object.assign({ suspension: s }, modelMembers("/api/sensitivities") || {})),
    api("/api/readouts", Object.assign({ suspension: s, alpha: readAlpha() ?? -2.4e-4 }, modelMembers("/api/readouts") || {}))]);
  if (seq !== state.seq) return;  // the suspension has changed since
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
  table.innerHTML = "<tr><th>parameter</th><th>step</th><th>dT/dp</th><th>±10 % of T</th><th>workshop</th></tr>";
  const workshop = w.ok ? Object.fromEntries(w.data.tolerances.map((t) => [t.name, t])) : {};
  for (const p of r.data.parameters) {
    const u = UNITS[p.name] || "";
    const per = u.includes("/") ? `s/(${u})` : `s/${u}`;
    const row = table.insertRow();
    const withUnit = (text, unit) => (text === "–" ? text : `${text} ${unit}`);
    for (const text of [p.name, withUnit(sig(p.step, 3), u), withUnit(sig(p.dperiod, 4), per),
      withUnit(p.tolerance === null ? "–" : "±" + sig(p.tolerance, 3), u)])
      row.insertCell().textContent = text;
    const t = workshop[p.name];
    row.insertCell().textContent = !t || t.value === null ? "–"
      : t.unit === "um" ? `±${sig(t.value, 3)} µm` : t.unit === "mdeg" ? `±${sig(t.value, 3)} mdeg` : `±${sig(t.value, 3)}`;
  }
}

// The workshop's readouts of the suspension shown: the hinge clearance,
// the travel within ±10 % of the period, the drift.
function showReadouts(w) {
  const out = $("readouts");
  if (!w.ok) {
    out.textContent = `workshop readouts: ${w.data.error || "error " + w.status}`;
    out.className = "note bad";
    return;
  }
  const d = w.data;
  const c = d.clearance;
  const parts = [c.found ? `hinge clearance ${sig(c.distance_mm, 3)} mm` + (c.distance_mm < c.least_mm ? ` (less than ${c.least_mm} mm)` : "")
    : "hinge clearance –"];
  parts.push(d.travel.width_mm === null ? "travel –" : `travel ${sig(d.travel.low_mm, 3)} … +${sig(d.travel.high_mm, 3)} mm within ±${d.travel.band * 100} % of T`);
  parts.push(d.drift_mm_per_K === null ? "drift –" : `drift ${sig(d.drift_mm_per_K, 3)} mm/K from the modulus alone, re-trim ${sig(d.mass_trim_g_per_K, 3)} g/K`);
  out.textContent = `workshop (${d.model}): ` + parts.join(" · ");
  out.className = "note" + (c.found && c.distance_mm < c.least_mm ? " warn" : "");
}

async function updateTravel(s) {
  const max = parseNumber($("travel_angle").value);
  const bad = max === null || !(max > 0 && max <= 0.5);
  markField("travel_angle", bad ? "an angle above 0 and at most 0.5 rad" : "");
  if (bad) {
    $("travel_chart").classList.add("stale");  // the chart of the last good angle
    return;
  }
  const seq = state.seq;
  const r = await api("/api/travel", Object.assign({ suspension: s, max_angle: max, points: 21 }, modelMembers("/api/travel") || {}));
  if (seq !== state.seq) return;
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

// The points a chart has no period for, marked on its axis: a failed solve
// red, a suspension without a restoring force (fr² ≤ 0) grey.
function gaps(points) {
  return points.filter(([, p]) => p.period === null)
    .map(([x, p]) => ({ x, cls: p.status === "converged" ? "noperiod" : "failed" }));
}

// ---------------------------------------------------------------------------
// Charts: plain SVG, drawn here.

const SVG_NS = "http://www.w3.org/2000/svg";
function el(name, attrs, text) {
  const e = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}
function clearChart(svg) {
  while (svg.firstChild) svg.removeChild(svg.firstChild);
}
// Axis ranges and ticks, by the rule the design tool's charts follow
// (drawing/ticks.hpp, where it is set out; the same arithmetic here).  An
// axis shows the finite values: none, 0 to 1; all alike, 5 % of them
// either side (1 about 0); closer than the least span asked for (a figure
// axis: 10⁻⁵ of its magnitude, for the solves scatter by some 10⁻¹⁰), that
// span about their middle; at least 10⁻¹² of its magnitude; then a
// twentieth more at each end.  Ticks at 1, 2 or 5 times a power of ten,
// labelled with the decimals their step needs (ticks 2·10⁻⁵ apart about
// 15 s read 15.00010, 15.00012, …); beyond nine decimals or from 10⁹ on,
// in exponent form with the digits that tell them apart.
const MIN_SPAN = 1e-5;
const LEAST_RESOLUTION = 1e-12;
const MOST_TICKS = 1000;
const LARGEST = Number.MAX_VALUE;
const bounded = (v) => Math.min(Math.max(v, -LARGEST), LARGEST);
const powerOfTen = (k) => Number("1e" + k);
function decade(x) {
  let k = Math.floor(Math.log10(x));
  if (powerOfTen(k) > x) k -= 1;
  if (powerOfTen(k + 1) <= x) k += 1;
  return k;
}
function spread(values, leastSpan = 0) {
  let lo = Infinity, hi = -Infinity;
  for (const v of values) if (Number.isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  if (!Number.isFinite(lo)) return [0, 1];
  if (lo === hi) { const d = lo === 0 ? 1 : Math.abs(lo) * 0.05; lo = bounded(lo - d); hi = bounded(hi + d); }
  const need = Math.max(leastSpan, LEAST_RESOLUTION) * Math.max(Math.abs(lo), Math.abs(hi));
  if (hi / 2 - lo / 2 < need / 2) { const mid = lo / 2 + hi / 2; lo = bounded(mid - need / 2); hi = bounded(mid + need / 2); }
  return lo < hi ? [lo, hi] : [0, 1];
}
function extent(values, leastSpan = 0) {
  const [lo, hi] = spread(values, leastSpan);
  const d = (hi / 2 - lo / 2) / 10;
  return [bounded(lo - d), bounded(hi + d)];
}
// Where v lies between lo (0) and hi (1), without overflow.
function fraction(v, lo, hi) {
  const s = hi - lo;
  return Number.isFinite(s) ? (v - lo) / s : (v / 2 - lo / 2) / (hi / 2 - lo / 2);
}
function niceTicks(lo, hi, count) {
  const ticks = [];
  if (!(lo < hi) || !Number.isFinite(lo) || !Number.isFinite(hi)) return ticks;
  const s = hi - lo;
  const raw = (Number.isFinite(s) ? s : LARGEST) / Math.max(1, count);
  if (!(raw > 0) || !Number.isFinite(raw)) return ticks;
  let k = decade(raw);
  const p = powerOfTen(k);
  if (!(p > 0)) return ticks;
  const f = raw / p;
  let m = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
  let step = m * p;
  if (!Number.isFinite(step)) { step = p; m = 1; }
  if (m === 10) { k += 1; step = powerOfTen(k); m = 1; }
  const first = Math.ceil(lo / step - 1e-9), last = Math.floor(hi / step + 1e-9);
  if (!(Math.abs(first) < 2 ** 52 && Math.abs(last) < 2 ** 52) || last - first > MOST_TICKS) return ticks;
  const decimals = Math.max(0, -k);
  let biggest = 0;
  for (let i = first; i <= last; i += 1) {
    const v = i * step;
    if (!Number.isFinite(v)) continue;
    ticks.push({ v: v === 0 ? 0 : v });
    biggest = Math.max(biggest, Math.abs(v));
  }
  const fixed = decimals <= 9 && biggest < 1e9;
  const digits = Math.min(Math.max(biggest > 0 ? decade(biggest) - k + 1 : 1, 1), 17);
  for (const t of ticks)
    t.label = fixed ? t.v.toFixed(decimals) : t.v === 0 ? "0" : t.v.toExponential(digits - 1);
  return ticks;
}

// plan: { xlabel, xs?: every x shown, marks?: [{x, cls}], left: {label, series, limit?}, right?: {...}, marker? }
function drawChart(svg, plan) {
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

// ---------------------------------------------------------------------------
// Searches: each shows its passes and puts its result into the fields.

function showPasses(passes) {
  const table = $("passes");
  table.innerHTML = "";
  if (!passes || passes.length === 0) return;
  table.innerHTML = "<tr><th>pass</th><th>xu, cm</th><th>yu, cm</th><th>mean fr²</th><th>mean nlin</th></tr>";
  passes.forEach((p, i) => {
    const row = table.insertRow();
    for (const text of [String(i + 1) + (p.step_taken ? "" : " (no step)"), sig(p.xu, 7), sig(p.yu, 7), sig(p.fr2, 5), sig(p.nlin, 5)])
      row.insertCell().textContent = text;
  });
}

function readPositive(id, what) {
  const v = parseNumber($(id).value);
  const bad = v === null || !(v > 0);
  markField(id, bad ? `${what} must be a number above 0` : "");
  return bad ? null : v;
}

function readNumber(id) {
  const v = parseNumber($(id).value);
  markField(id, v === null ? `"${$(id).value.trim()}" is not a number` : "");
  return v;
}

function readPoints() {
  const v = parseNumber($("sweep_points").value);
  const bad = v === null || !Number.isInteger(v) || v < 1;
  markField("sweep_points", bad ? "a whole number of points, at least 1" : "");
  return bad ? null : v;
}

function readBudget() {
  const v = parseNumber($("budget").value);
  const bad = v === null || !Number.isInteger(v) || v < 1 || v > 200;
  markField("budget", bad ? "a whole number of passes from 1 to 200" : "");
  return bad ? null : v;
}

// Disables the page's buttons while a request runs; gives the focus back to
// where it was when a disabled button took it away.
async function withButtonsDisabled(work) {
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

async function runSearch(button, path, extra, label, resultOf) {
  const s = readSuspension();
  const budget = readBudget();
  if (!s || budget === null || Object.values(extra).some((v) => v === null)) {
    mendFirst("search_result");
    return;
  }
  const body = Object.assign({ suspension: s }, extra, modelMembers(path) || {});
  if (path !== "/api/mass") body.budget = budget;
  $("search_result").textContent = label + "…";
  $("search_result").className = "result";
  busy(+1);
  const r = await withButtonsDisabled(() => api(path, body));
  busy(-1);
  if (!r.ok) {
    markReply(r);
    $("search_result").textContent = `${label}: ${r.data.error || "error " + r.status}`;
    $("search_result").className = "result bad";
    return;
  }
  const { suspension, passes, summary, good, succeeded } = resultOf(r.data);
  showPasses(passes);
  $("search_result").textContent = summary + (succeeded ? "; the fields now hold where it ended"
    : "; the fields keep the suspension they had");
  $("search_result").className = "result " + (good ? "good" : "warn");
  // A search that failed would leave the designer a suspension nobody asked
  // for: the fields stay, and its end is one click away.  A search that
  // succeeded goes into the fields, and the suspension before it is one
  // click away.
  const end = Object.fromEntries(FIELDS.map((name) => [name, String(suspension[name])]));
  if (succeeded) {
    offerSwap(fieldTexts(), SWAP_BACK);
    writeTexts(end);
    scheduleEvaluate(0);
  } else {
    offerSwap(end, SWAP_END);
  }
}

// The other suspension of the last search (the one before it, or where it
// ended), which #search_swap exchanges with the fields'.
// The optimiser's result is offered the same way, at its own panel's
// button; one other suspension is offered at a time.
const SWAP_BACK = "back to the fields before the search", SWAP_END = "put where it ended into the fields";
const SWAP_BUTTONS = ["search_swap", "optimize_swap"];
function offerSwap(texts, label, button = "search_swap") {
  state.swap = { texts, label, button };
  for (const id of SWAP_BUTTONS) $(id).hidden = id !== button;
  $(button).textContent = label;
}
function swapFields() {
  if (!state.swap) return;
  const { texts, label, button } = state.swap;
  offerSwap(fieldTexts(), label === SWAP_BACK ? SWAP_END : SWAP_BACK, button);
  writeTexts(texts);
  scheduleEvaluate(0);
}
function withdrawSwap() {
  state.swap = null;
  for (const id of SWAP_BUTTONS) $(id).hidden = true;
}

function searchSummary(name, d) {
  const f = d.final;
  const there = f.status !== "converged" ? "the solve fails there"
    : `${f.period === null ? "no period" : `period ${sig(f.period, 6)} s`}, nlin1 ${sig(f.nlin1, 4)}`;
  return `${name}: ${d.stop.replace(/_/g, " ")} after ${plural(d.passes.length, "pass", "passes")}; ${there}`;
}

// ---------------------------------------------------------------------------
// Tuning: the measured period of the built instrument, one knob, and the
// correction that brings it to the period of the fields.

const KNOB_UNITS = { um: "µm", mdeg: "millidegrees", g: "g" };

// The target period typed, undefined when the field is empty (the fields'
// own period), null when it is not a period.
function readTuneTarget() {
  if ($("tune_target").value.trim() === "") {
    markField("tune_target", "");
    return undefined;
  }
  return readPositive("tune_target", "the target period");
}

async function runTune() {
  const s = readSuspension();
  const measured = readPositive("measured_period", "the period");
  const target = readTuneTarget();
  const model = modelMembers("/api/tune");
  state.tuned = null;
  $("tune_apply").hidden = true;
  $("tune_errors").innerHTML = "";
  if (!s || measured === null || target === null || model === null) return mendFirst("tune_result");
  const knob = $("knob").value;
  $("tune_result").textContent = "tuning…";
  $("tune_result").className = "result";
  const request = { suspension: s, measured_period: measured, knob, centred: $("tune_centred").checked };
  if (target !== undefined) request.target_period = target;
  busy(+1);
  const r = await withButtonsDisabled(() => api("/api/tune", Object.assign(request, model)));
  busy(-1);
  if (!r.ok) {
    markReply(r);
    $("tune_result").textContent = `tuning: ${r.data.error || "error " + r.status}`;
    $("tune_result").className = "result bad";
    return;
  }
  const t = r.data;
  const unit = KNOB_UNITS[t.unit] || t.unit;
  showAsBuiltErrors(t);
  if (t.outcome !== "tuned") {
    $("tune_result").textContent = `${t.outcome}: ${t.message}`;
    $("tune_result").className = "result warn";
    return;
  }
  const signed = (v, digits) => (v > 0 ? "+" : "") + sig(v, digits);
  const lines = [
    `measured ${sig(t.measured_period, 6)} s${request.centred ? "" : " (boom not trimmed)"}, target ${sig(t.target_period, 6)} s` +
      (target === undefined ? " (the fields' own)" : ""),
    `${t.knob} as built is off by ${signed(t.error_workshop, 4)} ${unit}: correct it by ${signed(t.correction_workshop, 4)} ${unit}` +
      ` (linear ${signed(t.linear_correction * (t.correction_workshop / t.correction || 0), 4)})`,
    t.knob === "trim" ? "the trim is the weight itself: no re-trim" : `then re-trim the mass by ${signed(t.retrim_g, 4)} g`,
    t.untrimmed.found ? `untrimmed, the boom rests ${signed(t.untrimmed.offset_mm, 3)} mm off its centre` +
      (t.untrimmed.period ? `, period ${sig(t.untrimmed.period, 5)} s` : "") : "untrimmed: no rest position",
    t.check.found && t.check.period ? `check: re-evaluated, the tuned instrument reads ${sig(t.check.period, 6)} s ` +
      `(target ${sig(t.target_period, 6)} s, off by ${signed(t.check.period - t.target_period, 2)} s)` : "check: no period",
  ];
  $("tune_result").textContent = lines.join("; ");
  $("tune_result").className = "result good";
  if (t.field) {
    state.tuned = { field: t.field, value: t.value };
    $("tune_apply").textContent = `put ${t.field} = ${t.value} into the fields`;
    $("tune_apply").hidden = false;
  }
}

// The reverse question, under the tuning: the as-built error of each knob
// that the measured period would mean, all else as built, and the period
// that error reads when evaluated again.
function showAsBuiltErrors(t) {
  const table = $("tune_errors");
  table.innerHTML = "";
  if (!t.as_built_errors) return;
  table.innerHTML = `<tr><th>knob</th><th>as built, off by</th><th>check</th><th>${sig(t.measured_period, 6)} s measured</th></tr>`;
  for (const a of t.as_built_errors) {
    const row = table.insertRow();
    row.dataset.knob = a.knob;
    const unit = KNOB_UNITS[a.unit] || a.unit;
    const check = a.found && a.check.period !== null ? `${sig(a.check.period, 6)} s` : "–";
    for (const text of [a.knob, a.found ? `${a.error_workshop > 0 ? "+" : ""}${sig(a.error_workshop, 4)} ${unit}` : "–", check,
      a.found ? (a.check.offset_mm ? `boom at rest ${sig(a.check.offset_mm, 3)} mm off centre` : "") : a.message])
      row.insertCell().textContent = text;
    if (!a.found) row.classList.add("warn");
  }
}

function applyTune() {
  if (!state.tuned) return;
  writeTexts({ [state.tuned.field]: String(state.tuned.value) });
  state.tuned = null;
  $("tune_apply").hidden = true;
  scheduleEvaluate(0);
}

// ---------------------------------------------------------------------------
// The optimiser: the workshop's, run in rounds of a few candidates, each
// from the best of the rounds before, so that the page shows how it goes
// and can stop it between two rounds.

// The fields it may move, each with the half-width of its range about the
// fields' value at the start (the server refuses, naming the field, one
// that the section's unknown does not leave free).
const OPT_FIELDS = [["wu", 3], ["wo", 3], ["xo", 0.2], ["yo", 0.2], ["fl", 0.5], ["fk", 10], ["ax", 3], ["mass_arm", 1],
  ["wi", 0.5], ["th", 0.005]];
const OPT_FREE = ["wu", "wo"];
const OPT_ROUND = 15;       // candidates of one request
const OPT_MOST_ROUNDS = 20;
const OPT_GAIN = 1e-6;      // in the objective (a logarithm): less is no better

function buildOptimiser() {
  const table = $("opt_bounds");
  const head = html("tr");
  for (const text of ["free", "field", "± about the fields'"]) head.appendChild(html("th", {}, text));
  table.appendChild(head);
  for (const [name, half] of OPT_FIELDS) {
    const row = html("tr", { "data-field": name });
    const tick = html("td");
    tick.appendChild(html("input", { id: "opt_free_" + name, type: "checkbox", "aria-label": `move ${name}` }));
    const label = html("td", { class: "name" });
    label.appendChild(html("label", { for: "opt_pm_" + name }, name));
    const entry = html("td");
    entry.appendChild(html("input", { id: "opt_pm_" + name, type: "text", spellcheck: "false", value: String(half) }));
    entry.appendChild(html("span", { class: "unit" }, UNITS[name] || ""));
    entry.appendChild(html("div", { class: "msg", id: `opt_pm_${name}_msg`, role: "alert" }));
    row.append(tick, label, entry);
    table.appendChild(row);
    tick.firstChild.checked = OPT_FREE.includes(name);
  }
}

// The request of the optimiser's inputs about the suspension s, or null
// with every input that is not right marked.
function optimizeRequest(s) {
  const period = readPositive("opt_period", "the period");
  const mass = readPositive("opt_mass", "the mass");
  const margin = readPositive("opt_margin", "the strain margin");
  const clearance = parseNumber($("opt_clearance").value);
  markField("opt_clearance", clearance === null || clearance < 0 ? "a clearance of 0 cm or more" : "");
  const bounds = {};
  let good = period !== null && mass !== null && margin !== null && clearance !== null && clearance >= 0;
  for (const [name] of OPT_FIELDS) {
    const id = "opt_pm_" + name;
    if (!$("opt_free_" + name).checked) {
      markField(id, "");
      continue;
    }
    const half = parseNumber($(id).value);
    markField(id, half === null || !(half >= 0) ? "a half-width of 0 or more" : "");
    if (half === null || !(half >= 0)) good = false;
    else if (s) {
      // A size stays above 0: its range stops at a tenth of the fields' value.
      const lo = name in POSITIVE ? Math.max(s[name] - half, s[name] / 10) : s[name] - half;
      bounds[name] = [lo, s[name] + half];
    }
  }
  if (!good || !s) return null;
  return { mass_kp: mass, period_s: period, min_strain_margin: margin, min_clearance: clearance,
    unknown: $("opt_unknown").value, objective: $("opt_objective").value, bounds, max_candidates: OPT_ROUND };
}

// Whether the round's reply d is better than the best before it: a
// candidate meeting every constraint beats none; between two that do, the
// objective; between two that do not, the worst slack, relative to its bound.
function betterRound(d, best) {
  if (!best) return true;
  if ((d.outcome === "optimised") !== (best.outcome === "optimised")) return d.outcome === "optimised";
  if (d.outcome === "optimised") return d.best.objective > best.best.objective + OPT_GAIN;
  const worst = (x) => Math.min(...x.slacks.map((k) => (k.slack === null ? -Infinity : k.slack / Math.max(Math.abs(k.bound), 1e-12))));
  return worst(d) > worst(best) + OPT_GAIN;
}

async function runOptimize() {
  if (state.optimizing) return;
  const s = readSuspension();
  const request = optimizeRequest(s);
  const model = modelMembers("/api/optimize");
  for (const id of ["optimize_slacks", "optimize_moves"]) $(id).innerHTML = "";
  $("optimize_progress").textContent = "";
  if (!s || request === null || model === null) return mendFirst("optimize_result");
  const run = (state.optimizing = { stop: false });
  $("optimize").disabled = true;
  $("optimize_stop").hidden = false;
  $("optimize_stop").disabled = false;
  $("optimize_stop").textContent = "Stop";
  $("optimize_result").textContent = "optimising…";
  $("optimize_result").className = "result";
  busy(+1);
  const total = { candidates: 0, evaluations: 0, seconds: 0 };
  let best = null, start = s, rounds = 0, ended = "", failed = null;
  try {
    while (rounds < OPT_MOST_ROUNDS) {
      const r = await api("/api/optimize", Object.assign({ suspension: start }, request, model));
      if (!r.ok) {
        failed = r;
        break;
      }
      const d = r.data;
      rounds += 1;
      total.candidates += d.candidates;
      total.evaluations += d.evaluations;
      total.seconds += d.seconds;
      const better = betterRound(d, best);
      if (better) best = d;
      showOptimizeProgress(rounds, total, best);
      if (run.stop) { ended = "stopped"; break; }
      if (!d.unfinished) { ended = `it settled (${d.stop})`; break; }
      if (!better) { ended = "a round found nothing better"; break; }
      start = best.suspension;
    }
    if (!ended && !failed) ended = `${OPT_MOST_ROUNDS} rounds`;
  } finally {
    busy(-1);
    state.optimizing = null;
    $("optimize").disabled = false;
    $("optimize_stop").hidden = true;
  }
  if (failed) {
    markReply(failed);
    $("optimize_result").textContent = `optimiser: ${failed.data.error || "error " + failed.status}` +
      (best ? "; the rounds before it are shown" : "");
    $("optimize_result").className = "result bad";
    if (!best) return;
  }
  $("optimize_progress").dataset.ended = ended;
  showOptimizeResult(best, s, ended, !failed);
}

function showOptimizeProgress(rounds, total, best) {
  const b = best.best;
  $("optimize_progress").dataset.rounds = String(rounds);
  $("optimize_progress").textContent = `${plural(rounds, "round")}: ${plural(total.candidates, "candidate")}, ` +
    `${plural(total.evaluations, "evaluation")}, ${sig(total.seconds, 3)} s; best ` +
    (b.objective === null ? "–" : `objective ${sig(b.objective, 6)}`) +
    ` (least tolerance ${sig(b.least_tolerance, 3)} ${KNOB_UNITS[b.least_tolerance_unit] || b.least_tolerance_unit || ""}` +
    `${b.least_tolerance_of ? " of " + b.least_tolerance_of : ""}, travel ${sig(b.travel_mm, 3)} mm)` +
    (best.outcome === "optimised" ? "" : ", no candidate meets every constraint yet");
}

// The best of the rounds: each constraint's slack, the fields it moved from
// the fields' values at the start, and the offer of it for the fields.
function showOptimizeResult(d, s, ended, say) {
  if (say) {
    $("optimize_result").textContent = (d.outcome === "optimised" ? "optimised" : d.message) + `; ended: ${ended}`;
    $("optimize_result").className = "result " + (d.outcome === "optimised" ? "good" : "warn");
  }
  const slacks = $("optimize_slacks");
  slacks.innerHTML = "<tr><th>constraint</th><th>value</th><th>bound</th><th>slack</th></tr>";
  for (const k of d.slacks) {
    const row = slacks.insertRow();
    const unit = k.name === "clearance" ? " cm" : UNITS[k.name] ? ` ${UNITS[k.name]}` : "";
    for (const text of [k.name, sig(k.value, 5) + unit, sig(k.bound, 5) + unit, (k.slack > 0 ? "+" : "") + sig(k.slack, 3) + unit])
      row.insertCell().textContent = text;
    row.classList.add(k.holds ? "good" : "bad");
  }
  const moves = $("optimize_moves");
  moves.innerHTML = "<tr><th>field</th><th>fields</th><th>result</th><th>moved</th></tr>";
  for (const m of d.moves) {
    const from = s[m.name], to = d.suspension[m.name];
    const row = moves.insertRow();
    for (const text of [m.name, sig(from, 7), sig(to, 7), `${to - from > 0 ? "+" : ""}${sig(to - from, 3)} ${UNITS[m.name] || ""}`])
      row.insertCell().textContent = text;
  }
  const end = Object.fromEntries(FIELDS.map((name) => [name, String(d.suspension[name])]));
  offerSwap(end, "put the optimiser's result into the fields", "optimize_swap");
}

function stopOptimize() {
  if (!state.optimizing) return;
  state.optimizing.stop = true;
  $("optimize_stop").disabled = true;
  $("optimize_stop").textContent = "stopping after this round…";
}

// ---------------------------------------------------------------------------
// Sweep.

async function runSweep() {
  const s = readSuspension();
  const from = readNumber("sweep_from"), to = readNumber("sweep_to"), points = readPoints();
  const alpha = readAlpha();
  if (!s || from === null || to === null || points === null || alpha === null) {
    mendFirst("sweep_note");
    return;
  }
  const name = $("sweep_field").value;
  busy(+1);
  $("sweep_note").textContent = "sweeping…";
  $("sweep_note").className = "note";
  const r = await api("/api/sweep", Object.assign({ suspension: s, field: name, from, to, points, alpha }, modelMembers("/api/sweep") || {}));
  busy(-1);
  if (!r.ok) {
    state.sweep = null;
    $("sweep_stale").textContent = "";
    clearChart($("sweep_chart"));
    markReply(r);
    $("sweep_note").textContent = r.data.error || `error ${r.status}`;
    $("sweep_note").className = "note bad";
    return;
  }
  const p = r.data.points;
  const withPeriod = p.filter((q) => q.period !== null);
  const solved = p.filter((q) => q.status === "converged");
  $("sweep_note").className = "note";
  $("sweep_note").textContent = `${plural(p.length, "suspension")}; ${plural(p.length - solved.length, "failed solve")} ` +
    `(red ×), ${p.length - withPeriod.length - (p.length - solved.length)} more without a period (grey ×). ` +
    "Blue: period; red dashed: strain margin (below the dotted line 1: overstrained).";
  state.sweep = { about: s, field: name, chart: {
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
function followSweep(s) {
  const sweep = state.sweep;
  if (!sweep) return;
  const moved = FIELDS.filter((f) => f !== sweep.field && s[f] !== sweep.about[f]);
  $("sweep_chart").classList.toggle("stale", moved.length > 0);
  $("sweep_stale").textContent = moved.length === 0 ? ""
    : `This sweep is of another suspension: ${moved.join(", ")} ${moved.length === 1 ? "has" : "have"} changed since. Sweep again.`;
  drawChart($("sweep_chart"), { ...sweep.chart, marker: moved.length === 0 ? s[sweep.field] : sweep.about[sweep.field] });
}

// ---------------------------------------------------------------------------
// Import and export.

function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function ioNote(text, cls) {
  delete $("io_note").dataset.mend;
  $("io_note").textContent = text;
  $("io_note").className = "note " + (cls || "");
}

// A pasted line must hold all fifteen fields: a file's short line reads as
// blanks (zeros), but a paste that lost its end would be read as a spring
// nobody meant.  The message names the fields cut off.
function checkPastedLine(line) {
  const text = line.replace(/\r?\n$/, "");
  if (text.trim() === "") return "paste a leaf.in line first";
  if (!/^[1-4]/.test(text) || text.length >= LEAF_COLUMNS) return "";
  const cut = LEAF_FIELDS.filter((f, k) => 7 + 5 * k > text.length);
  return `the line ends at column ${text.length}, and a leaf.in line has ${LEAF_COLUMNS}: ` +
    `${cut.join(", ")} ${cut.length === 1 ? "is" : "are"} cut off (blanks are zeros: pad with them)`;
}

async function importLine() {
  const text = $("leaf_line").value;
  const fault = checkPastedLine(text);
  markField("leaf_line", fault);
  if (fault) return mendFirst("io_note", "the pasted line was not read");
  await importText(text, "", "leaf_line");
}

// `at`: the input the text came from, which a refusal marks.
async function importText(text, name, at) {
  const toml = /\.toml$/i.test(name || "") || /^\s*(\[\[design\]\]|[a-z_]+\s*=)/m.test(text);
  const r = toml ? await api("/api/toml/read", { text }) : await api("/api/leaf/read", { text });
  if (!r.ok) {
    if (at) markField(at, r.data.error || `error ${r.status}`);
    ioNote(r.data.error || `error ${r.status}`, "bad");
    return;
  }
  withdrawSwap();  // a new design: the last search's suspensions are of another
  if (toml) {
    setFields(r.data.suspension);
    if (r.data.model) setModel(r.data);
    if (r.data.alpha !== undefined) $("alpha").value = String(r.data.alpha);
    if (r.data.period !== undefined) $("target_period").value = String(r.data.period);
    if (r.data.mass !== undefined) $("target_mass").value = String(r.data.mass);
    ioNote("read the TOML design" + (name ? ` from ${name}` : "") +
      (r.data.ignored.length ? `; passed over: ${r.data.ignored.join(", ")} (quelvint-design's settings)` : ""), "good");
  } else {
    const lines = r.data.lines;
    setFields(lines[0].suspension);  // mass_arm as a line gives it: its fallback
    ioNote(`read line ${lines[0].line} (option ${lines[0].iopt})` +
      (lines.length > 1 ? `; ${plural(lines.length - 1, "more line")} in the file ${lines.length === 2 ? "was" : "were"} not read` : ""), "good");
  }
  scheduleEvaluate(0);
}

async function exportLine() {
  const s = readSuspension();
  if (!s) return mendFirst("io_note");
  const r = await api("/api/leaf/write", { suspension: s, iopt: 1 });
  if (!r.ok) return ioNote(r.data.error || `error ${r.status}`, "bad");
  const lines = [r.data.line];
  for (const x of r.data.roundings)
    lines.push(`warning: ${x.field} = ${x.value} does not fit in 5 columns; the line reads back ${x.written}`);
  if (!r.data.mass_arm_written) lines.push(`warning: mass_arm = ${s.mass_arm} cannot be written: the legacy program fixes it at 5 cm`);
  $("export_out").textContent = lines.join("\n");
  download("leaf.in", r.data.line + "\n0\n", "text/plain");
  ioNote(r.data.roundings.length ? "the line rounds some values: see the warnings" : "every value fits its columns exactly", r.data.roundings.length ? "warn" : "good");
}

// The model of a design file read: the switch, the instrument's form (the
// hinge as the members say: a crossed flexure, a stiffness, or none) and
// the materials, as the file gives them (its em and alpha stay the file's).
function setModel(data) {
  $("model").value = data.model;
  const members = data.instrument || {};
  $("hinge").value = Object.keys(members).some((k) => k.startsWith("flexure_")) ? "flexure"
    : members.hinge_stiffness ? "stiffness" : "none";
  for (const f of INSTRUMENT) {
    const input = $("in_" + f.name);
    const v = members[f.name] !== undefined ? members[f.name] : f.default;
    if (v === null || v === undefined) continue;
    if (f.kind === "flag") input.checked = !!v;
    else input.value = String(v);
    markField(input.id, "");
  }
  if (data.spring_material) $("spring_material").value = data.spring_material;
  if (data.frame_material) $("frame_material").value = data.frame_material;
  showInstrumentRows();
}

async function exportToml() {
  const s = readSuspension();
  const alpha = readAlpha();
  if (!s || alpha === null) return mendFirst("io_note");
  const model = modelMembers();
  if (model === null) return mendFirst("io_note", "the instrument's marked fields are not right");
  const body = { suspension: s, alpha, ...model };
  if (model.model === "physical" && $("spring_material").value) {
    body.spring_material = $("spring_material").value;
    body.frame_material = $("frame_material").value;
  }
  const period = parseNumber($("target_period").value), mass = parseNumber($("target_mass").value);
  if (period !== null && period > 0) body.period = period;
  if (mass !== null && mass > 0) body.mass = mass;
  const r = await api("/api/toml/write", body);
  if (!r.ok) return ioNote(r.data.error || `error ${r.status}`, "bad");
  $("export_out").textContent = r.data.text;
  download("design.toml", r.data.text, "application/toml");
  ioNote("design.toml: every value at full precision", "good");
}

// The workshop's build sheet of the fields on the model chosen: an A4 page
// to print at 100 %, the drawing at its scale.
async function exportSheet() {
  const s = readSuspension();
  const alpha = readAlpha();
  const model = modelMembers("/api/sheet");
  if (!s || alpha === null || model === null) return mendFirst("io_note");
  $("export_out").textContent = "";
  ioNote("drawing the build sheet…", "");
  const r = await api("/api/sheet", Object.assign({ suspension: s, alpha }, model));
  if (!r.ok) return ioNote(r.data.error || `error ${r.status}`, "bad");
  download("build_sheet.svg", r.data.svg, "image/svg+xml");
  ioNote(`build_sheet.svg: the ${r.data.model} model's, drawn at 1:${r.data.scale}; print it at 100 %`, "good");
}

function exportSvg() {
  if (!state.svg) return ioNote("nothing drawn yet", "bad");
  $("export_out").textContent = "";  // not the text of another export
  if (state.stale) return mendFirst("io_note", "the drawing is not of the fields: mend the marked fields first");
  download("suspension.svg", state.svg, "image/svg+xml");
  ioNote("suspension.svg: the drawing as quelvint-plot makes it", "good");
}

// ---------------------------------------------------------------------------
// Wiring.

function onFieldInput(name) {
  const r = checkField(name, $(name).value);
  markField(name, r.error);
  if (r.error) {
    // Nothing else changes: the figures stay those of the last good
    // suspension, marked as such.
    note(`${name}: ${r.error}`, "bad");
    setStale(`${name}: ${r.error}`);
    clearTimeout(state.timer);
    return;
  }
  for (const id of FIGURES.concat(SIDE)) $(id).classList.add("stale");  // until the evaluation is back
  scheduleEvaluate(150);
}

// The arrow keys step the last digit typed.  A value a search wrote has all
// seventeen digits; it is stepped at the decimals the field had before.
function onFieldKey(event, name) {
  if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
  let text = event.target.value;
  const keep = name ? state.decimals[name] : undefined;
  const have = decimalsOf(text);
  if (keep !== undefined && (have === null || have > keep) && parseNumber(text) !== null)
    text = parseNumber(text).toFixed(keep);
  const stepped = stepText(text, event.key === "ArrowUp" ? +1 : -1);
  if (stepped === null) return;
  event.preventDefault();
  event.target.value = stepped;
  event.target.dispatchEvent(new Event("input", { bubbles: true }));
}

// An element of the page.
function html(name, attrs, text) {
  const e = document.createElement(name);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

// The form of the suspension, one row for each parameter of the server's
// table, grouped by the part each belongs to; the sweep offers each.
async function buildForm() {
  const r = await api("/api/parameters", {});
  if (!r.ok) {
    note(`the parameters could not be read: ${r.data.error}`, "bad");
    return false;
  }
  const parameters = r.data.parameters;
  FIELDS = parameters.map((p) => p.name);
  POSITIVE = Object.fromEntries(parameters.filter((p) => p.positive).map((p) => [p.name, p.noun]));
  UNITS = Object.fromEntries(parameters.map((p) => [p.name, UNIT_SHOWN[p.unit] || p.unit]));
  LEAF_FIELDS = parameters.filter((p) => p.leaf_field !== null).sort((a, b) => a.leaf_field - b.leaf_field).map((p) => p.name);
  const groups = [];
  for (const p of parameters) {
    let g = groups.find((x) => x.name === p.group);
    if (!g) groups.push((g = { name: p.group, members: [] }));
    g.members.push(p);
  }
  const body = $("fields");
  for (const g of groups) {
    const head = html("tr", { class: "group" });
    head.appendChild(html("th", { colspan: "3" }, g.name));
    body.appendChild(head);
    for (const p of g.members) {
      const row = html("tr", { class: "field", "data-field": p.name });
      const name = html("td", { class: "name" });
      name.appendChild(html("label", { for: p.name }, p.name));
      const entry = html("td", { class: "entry" });
      entry.appendChild(html("input", { id: p.name, name: p.name, type: "text", inputmode: "decimal", spellcheck: "false",
        autocomplete: "off" }));
      entry.appendChild(html("span", { class: "unit" }, UNITS[p.name]));
      entry.appendChild(html("div", { class: "msg", id: `${p.name}_msg`, role: "alert" }));
      row.append(name, entry, html("td", { class: "meaning" }, p.description));
      body.appendChild(row);
    }
  }
  for (const p of parameters) $("sweep_field").appendChild(html("option", { value: p.name }, p.name));
  // The example's texts as its line writes them, the rest at their fallbacks.
  LEAF_FIELDS.forEach((name, k) => { $(name).value = EXAMPLE_LINE.slice(2 + 5 * k, 7 + 5 * k).trim().replace("E", "e"); });
  for (const p of parameters) if (p.fallback !== null) $(p.name).value = String(p.fallback);
  return true;
}

async function start() {
  if (!(await buildForm()) || !(await buildInstrument())) return;
  buildOptimiser();
  showInstrumentRows();
  $("model").addEventListener("change", () => { showInstrumentRows(); scheduleEvaluate(0); });
  $("spring_material").addEventListener("change", chooseMaterial);
  $("frame_material").addEventListener("change", () => scheduleEvaluate(0));
  $("in_flexure_material").addEventListener("change", chooseFlexureMaterial);
  for (const id of ["hinge", ...INSTRUMENT.map((f) => "in_" + f.name)]) {
    const input = $(id);
    input.addEventListener(input.tagName === "SELECT" || input.type === "checkbox" ? "change" : "input", () => {
      showInstrumentRows();
      for (const x of FIGURES.concat(SIDE)) $(x).classList.add("stale");
      scheduleEvaluate(150);
    });
    if (input.type === "text") input.addEventListener("keydown", (e) => onFieldKey(e));
  }
  $("tune").addEventListener("click", runTune);
  $("tune_apply").addEventListener("click", applyTune);
  $("measured_period").addEventListener("input", () => readPositive("measured_period", "the period"));
  $("tune_target").addEventListener("input", readTuneTarget);
  for (const name of FIELDS) {
    const keepDecimals = () => {
      const d = decimalsOf($(name).value);
      if (d !== null) state.decimals[name] = d;
      else delete state.decimals[name];
    };
    keepDecimals();
    $(name).addEventListener("input", () => { keepDecimals(); onFieldInput(name); });
    $(name).addEventListener("keydown", (e) => onFieldKey(e, name));
  }
  $("alpha").addEventListener("input", () => { $("export_out").textContent = ""; scheduleEvaluate(150); });
  $("travel_angle").addEventListener("input", () => { const s = readSuspension(); if (s) updateTravel(s); });
  // A mark on these goes as soon as the value is right, not at the next press of their button.
  const checks = { target_period: () => readPositive("target_period", "the period"),
    target_mass: () => readPositive("target_mass", "the mass"), budget: readBudget,
    sweep_from: () => readNumber("sweep_from"), sweep_to: () => readNumber("sweep_to"), sweep_points: readPoints };
  for (const [id, check] of Object.entries(checks)) $(id).addEventListener("input", check);
  for (const id of ["alpha", "travel_angle", ...Object.keys(checks)]) $(id).addEventListener("keydown", (e) => onFieldKey(e));
  document.addEventListener("input", forgetMendNotes);
  for (const [id, button] of Object.entries(ENTER))
    $(id).addEventListener("keydown", (e) => {
      if (e.key !== "Enter") return;
      e.preventDefault();
      $(button).click();
    });

  $("find_astatic").addEventListener("click", () =>
    runSearch($("find_astatic"), "/api/astatic", { shape: $("shape").value, alpha: readAlpha() }, "astatic search", (d) => ({
      suspension: d.end, passes: d.passes, summary: searchSummary("astatic search", d), good: d.succeeded, succeeded: d.succeeded,
    })));
  $("find_period").addEventListener("click", () =>
    runSearch($("find_period"), "/api/period", { period: readPositive("target_period", "the period"), shape: $("shape").value, alpha: readAlpha() },
      "period search", (d) => ({ suspension: d.end, passes: d.passes, summary: searchSummary(`search for ${d.target_period} s`, d),
        good: d.succeeded, succeeded: d.succeeded })));
  $("find_mass").addEventListener("click", () =>
    runSearch($("find_mass"), "/api/mass", { mass: readPositive("target_mass", "the mass"), alpha: readAlpha() }, "thickness for the mass", (d) => ({
      suspension: d.suspension, passes: [],
      summary: `thickness ${sig(d.suspension.th, 6)} cm holds ${sig(d.evaluation.mass, 6)} kp (asked ${d.target_mass} kp)`,
      good: true, succeeded: true,
    })));
  $("find_design").addEventListener("click", () =>
    runSearch($("find_design"), "/api/design",
      { mass: readPositive("target_mass", "the mass"), period: readPositive("target_period", "the period"), alpha: readAlpha() }, "design", (d) => ({
        suspension: d.design, passes: [],
        summary: `design: ${d.stop.replace(/_/g, " ")} after ${plural(d.rounds, "round")}, ${plural(d.evaluations, "evaluation")}; ` +
          (d.evaluation.status !== "converged" ? "the solve fails there"
            : `period ${d.evaluation.period === null ? "none" : sig(d.evaluation.period, 6) + " s"}, mass ${sig(d.evaluation.mass, 6)} kp` +
              (d.evaluation.overstrained ? "; past the strain limit" : "")),
        good: d.succeeded && !d.evaluation.overstrained, succeeded: d.succeeded,
      })));
  $("search_swap").addEventListener("click", swapFields);
  $("optimize_swap").addEventListener("click", swapFields);
  $("optimize").addEventListener("click", runOptimize);
  $("optimize_stop").addEventListener("click", stopOptimize);
  // The optimiser's marks go as soon as their values are right.
  for (const id of ["opt_period", "opt_mass", "opt_margin", "opt_clearance", ...OPT_FIELDS.map(([name]) => "opt_pm_" + name)]) {
    $(id).addEventListener("input", () => optimizeRequest(null));
    $(id).addEventListener("keydown", (e) => onFieldKey(e));
  }
  for (const [name] of OPT_FIELDS) $("opt_free_" + name).addEventListener("change", () => optimizeRequest(null));
  $("run_sweep").addEventListener("click", runSweep);
  $("import_line").addEventListener("click", importLine);
  $("leaf_line").addEventListener("input", () => markField("leaf_line", ""));
  $("import_file").addEventListener("change", (e) => {
    const file = e.target.files[0];
    if (!file) return;
    e.target.value = "";  // so that the same file, edited, can be opened again
    if (file.size > 60000) return ioNote(`${file.name} is too large to be a design (${file.size} bytes)`, "bad");
    const reader = new FileReader();
    reader.onload = () => importText(String(reader.result), file.name);
    reader.readAsText(file);
  });
  $("export_line").addEventListener("click", exportLine);
  $("export_toml").addEventListener("click", exportToml);
  $("export_svg").addEventListener("click", exportSvg);
  $("export_sheet").addEventListener("click", exportSheet);
  evaluateNow();
}

document.addEventListener("DOMContentLoaded", start);
