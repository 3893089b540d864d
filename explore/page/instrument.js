// The model and the instrument: the server's table of the instrument's
// members and its materials (/api/instrument), the form made from it, and
// the model's members of every request.

import { api } from "./api.js";
import { $, html, markField, note } from "./dom.js";
import { notANumber, parseNumber, sig } from "./numbers.js";
import { unitShown } from "./units.js";

// The instrument's members, from the server's table, filled once when the
// page starts: each with its name, unit, group, meaning, kind and default;
// the materials; and the endpoints that answer on the physical model (the
// others are asked on the legacy one, and their panels say so).
export const INSTRUMENT = [];
const MATERIALS = [];
const PHYSICAL_ENDPOINTS = [];

// The form of the instrument, one row for each member of the server's table.
export async function buildInstrument() {
  const r = await api("/api/instrument", {});
  if (!r.ok) {
    note(`the instrument's table could not be read: ${r.data.error}`, "bad");
    return false;
  }
  INSTRUMENT.push(...r.data.fields);
  MATERIALS.push(...r.data.materials);
  PHYSICAL_ENDPOINTS.push(...r.data.physical_endpoints);
  for (const m of MATERIALS) {
    const text = `${m.name.replace(/_/g, " ")} (E ${sig(m.modulus, 3)} ${unitShown("kp/cm^2")})`;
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
    if (unitShown(f.unit)) entry.appendChild(html("span", { class: "unit" }, unitShown(f.unit)));
    entry.appendChild(html("div", { class: "msg", id: `${id}_msg`, role: "alert" }));
    row(id, f.name, entry, f.meaning);
  }
  // A flexure's strips start at a size a small instrument has: 5 mm free, 0.05 mm thick, 10 mm wide.
  const start = { flexure_width: "1.0", flexure_length: "0.5", flexure_thickness: "0.005" };
  for (const [name, text] of Object.entries(start)) if ($("in_" + name)) $("in_" + name).value = text;
  chooseFlexureMaterial();
  return true;
}

// Whether the instrument's member f is left out with the hinge and the
// body chosen: the hinge as chosen (none, a stiffness, a crossed flexure),
// the body's size unless it is a point, its density for a sphere alone.
function leftOut(f, hinge, shape) {
  return (f.name === "hinge_stiffness" && hinge !== "stiffness") || (f.name.startsWith("flexure_") && hinge !== "flexure")
    || (f.name === "mass_diameter" && shape === "point") || (f.name === "mass_density" && shape !== "sphere");
}

// Whether a number keeps the range of its row of the server's table: at
// least (or above) `least`, below `below`, each where there is one.
function inRange(f, v) {
  if (f.least !== null && f.least !== undefined && (f.above ? !(v > f.least) : !(v >= f.least))) return false;
  return f.below === null || f.below === undefined || v < f.below;
}

// The instrument the form holds, every member the hinge and the body chosen
// use; null (with the members that are not right marked) when one is not.
function readInstrument() {
  const hinge = $("hinge").value;
  const shape = $("in_mass_shape").value;
  const out = {};
  let good = true;
  for (const f of INSTRUMENT) {
    if (leftOut(f, hinge, shape)) continue;
    const input = $("in_" + f.name);
    if (f.kind === "flag") out[f.name] = input.checked;
    else if (f.kind === "choice" || f.kind === "material") out[f.name] = input.value;
    else {
      const v = parseNumber(input.value);
      const whole = f.kind === "count";
      const error = v === null ? notANumber(input.value)
        : whole && !(Number.isInteger(v) && v >= f.least) ? `must be ${f.rule}`
        : !whole && !inRange(f, v) ? `must be ${f.rule}` : "";
      markField(input.id, error);
      if (error) good = false;
      else out[f.name] = v;
    }
  }
  return good ? out : null;
}

// The model's members of a request: none for the legacy model (its
// requests are those of a client that knows no model), the model and the
// instrument for the physical one; null when an instrument field is not
// right.  With a path, the legacy model's where that endpoint answers on it.
export function modelMembers(path) {
  if ($("model").value === "legacy" || (path && !PHYSICAL_ENDPOINTS.includes(path))) return {};
  const instrument = readInstrument();
  return instrument === null ? null : { model: "physical", instrument };
}

// The materials of the physical model's drift, when a spring material is
// chosen: the model's members `model` of a request, with them.
export function withMaterials(model) {
  if (model.model !== "physical" || !$("spring_material").value) return model;
  return { ...model, spring_material: $("spring_material").value, frame_material: $("frame_material").value };
}

// The crossed flexure's material chosen: its modulus and Poisson ratio
// into the strips' rows (which may then be changed by hand).
export function chooseFlexureMaterial() {
  const m = MATERIALS.find((x) => x.name === $("in_flexure_material").value);
  if (!m) return;
  for (const [name, v] of [["in_flexure_modulus", m.modulus], ["in_flexure_poisson", m.poisson]])
    if ($(name)) {
      $(name).value = String(v);
      markField(name, "");
    }
}

// A spring material chosen: its modulus into em, its strain limit and
// Poisson ratio into the instrument, its modulus coefficient into alpha.
export function chooseMaterial() {
  const m = MATERIALS.find((x) => x.name === $("spring_material").value);
  if (!m) return;
  $("em").value = String(m.modulus);
  markField("em", "");
  $("in_strain_limit").value = String(m.strain_limit);
  $("in_poisson").value = String(m.poisson);
  $("alpha").value = String(m.modulus_tc);
}

// Each panel whose requests the physical model does not reach says so.
const PANEL_ENDPOINT = { design_model: "/api/period", tolerances_model: "/api/sensitivities", tuning_model: "/api/tune",
  travel_model: "/api/travel", sweep_model: "/api/sweep", optimize_model: "/api/optimize" };
function showPanelModels() {
  const physical = $("model").value === "physical";
  for (const [id, path] of Object.entries(PANEL_ENDPOINT))
    $(id).textContent = physical ? (PHYSICAL_ENDPOINTS.includes(path) ? "physical model" : "legacy model") : "";
}

// The instrument's rows that the hinge and the body chosen use; the whole
// section idle under the legacy model, which has no instrument.
export function showInstrumentRows() {
  showPanelModels();
  const hinge = $("hinge").value;
  const shape = $("in_mass_shape").value;
  for (const f of INSTRUMENT) $("in_" + f.name).closest("tr").classList.toggle("off", leftOut(f, hinge, shape));
  const legacy = $("model").value === "legacy";
  $("instrument").disabled = legacy;
  $("frame_material").disabled = legacy;
  $("instrument_note").textContent = legacy
    ? "The legacy model knows no instrument: a point mass at mass_arm, a massless spring, no hinge stiffness."
    : "Each part left at its default is left out: with all of them the model is the legacy suspension in its continuum limit.";
}

// The model of a design file read: the switch, the instrument's form (the
// hinge as the members say: a crossed flexure, a stiffness, or none) and
// the materials, as the file gives them (its em and alpha stay the file's).
export function setModel(data) {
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
