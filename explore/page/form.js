// The form of the suspension and the parameter table it is made from: the
// server's table of a suspension's parameters (/api/parameters), one row of
// the form for each; reading the fields, writing into them, the arrow keys'
// step, and the marks of a refusal.

import { api, refusal } from "./api.js";
import { $, html, markField, note } from "./dom.js";
import { decimalsOf, notANumber, parseNumber, stepText } from "./numbers.js";
import { unitShown } from "./units.js";

// The parameters of a suspension from the server's table, filled once when
// the page starts: their names in its order, those a spring cannot have at
// zero or below (with what they are), their units as the page writes them,
// and the fifteen of a leaf.in line in its order.
export const FIELDS = [];
export const POSITIVE = {};
export const UNITS = {};
export const LEAF_FIELDS = [];
// The form starts with the example spring, as its leaf.in line writes it.
const EXAMPLE_LINE = "1 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84";

// The form of the suspension, one row for each parameter of the server's
// table, grouped by the part each belongs to; the sweep offers each.
export async function buildForm() {
  const r = await api("/api/parameters", {});
  if (!r.ok) {
    note(`the parameters could not be read: ${r.data.error}`, "bad");
    return false;
  }
  const parameters = r.data.parameters;
  FIELDS.push(...parameters.map((p) => p.name));
  Object.assign(POSITIVE, Object.fromEntries(parameters.filter((p) => p.positive).map((p) => [p.name, p.noun])));
  Object.assign(UNITS, Object.fromEntries(parameters.map((p) => [p.name, unitShown(p.unit)])));
  LEAF_FIELDS.push(...parameters.filter((p) => p.leaf_field !== null).sort((a, b) => a.leaf_field - b.leaf_field).map((p) => p.name));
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
  for (const name of FIELDS) keepDecimals(name);
  return true;
}

// A field's value, or its message when it cannot be one.
export function checkField(name, text) {
  const v = parseNumber(text);
  if (v === null) return { error: notANumber(text) };
  if (name in POSITIVE && !(v > 0)) return { error: `${POSITIVE[name]} must be above 0` };
  return { value: v };
}

// The suspension the fields hold, or null (with every bad field marked).
export function readSuspension() {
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

// The fields' texts as typed.
export function fieldTexts() {
  return Object.fromEntries(FIELDS.map((name) => [name, $(name).value]));
}

// The texts of a suspension's fields (the shortest text of each double).
export function textsOf(s) {
  const texts = {};
  for (const name of FIELDS)
    if (s[name] !== undefined && s[name] !== null) texts[name] = String(s[name]);
  return texts;
}

// Writes texts into the fields.  A field whose text already reads as the same
// double keeps it ("2.1e6" is not rewritten as "2100000"), and with it the
// step of its arrow keys.
export function writeTexts(texts) {
  for (const name of FIELDS) {
    const text = texts[name];
    if (text === undefined) continue;
    if (parseNumber($(name).value) !== parseNumber(text) || parseNumber(text) === null) $(name).value = text;
    markField(name, "");
  }
  $("export_out").textContent = "";  // an export of the fields before
}

export function setFields(s) {
  writeTexts(textsOf(s));
}

// The inputs beside the form's fields, each marked when it is not right.

export function readAlpha() {
  return readNumber("alpha");
}

export function readNumber(id) {
  const v = parseNumber($(id).value);
  markField(id, v === null ? notANumber($(id).value) : "");
  return v;
}

export function readPositive(id, what) {
  const v = parseNumber($(id).value);
  const bad = v === null || !(v > 0);
  markField(id, bad ? `${what} must be a number above 0` : "");
  return bad ? null : v;
}

// The input that holds each request member the server may name in a refusal.
const MEMBER_INPUT = { period: "target_period", mass: "target_mass", budget: "budget", alpha: "alpha", from: "sweep_from",
  to: "sweep_to", points: "sweep_points", field: "sweep_field", max_angle: "travel_angle", model: "model",
  measured_period: "measured_period", knob: "knob", centred: "tune_centred", spring_material: "spring_material", frame_material: "frame_material",
  instrument: "model", target_period: "tune_target",
  min_strain_margin: "opt_margin", min_clearance: "opt_clearance", unknown: "opt_unknown", objective: "opt_objective" };

// A refusal that names a member: shown at the input that holds it (`own`:
// a panel's inputs of members spelt as another panel's are, such as the
// optimiser's mass and period).  Whether there is one.
export function markReply(r, own = {}) {
  const f = r.data.field || "";
  const id = FIELDS.includes(f) ? f : f.startsWith("instrument.") ? "in_" + f.slice(11)
    : f.startsWith("bounds.") ? "opt_pm_" + f.slice(7) : own[f] || MEMBER_INPUT[f];
  if (id) markField(id, r.data.error);
  return !!id;
}

// The server's refusal r, said in the panel's result or note `id` (between
// `prefix` and `suffix`) and at the input it names (`own` as markReply's).
// The limits of a request are the library's: the page reads a number and
// leaves its range to the server, whose message goes, as the mark does,
// with the mending.
export function sayRefusal(id, r, { prefix = "", suffix = "", own = {} } = {}) {
  const marked = markReply(r, own);
  const e = $(id);
  e.textContent = prefix + refusal(r) + suffix;
  e.className = (e.classList.contains("result") ? "result" : "note") + " bad";
  if (marked) e.dataset.mend = "";
  else delete e.dataset.mend;
}

// The arrow keys step the last digit typed.  A value a search wrote has all
// seventeen digits; it is stepped at the decimals the field had before.
const decimals = {};  // per field, the decimals of what was last typed: the arrow keys' step

export function keepDecimals(name) {
  const d = decimalsOf($(name).value);
  if (d !== null) decimals[name] = d;
  else delete decimals[name];
}

export function onFieldKey(event, name) {
  if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
  let text = event.target.value;
  const keep = name ? decimals[name] : undefined;
  const have = decimalsOf(text);
  if (keep !== undefined && (have === null || have > keep) && parseNumber(text) !== null)
    text = parseNumber(text).toFixed(keep);
  const stepped = stepText(text, event.key === "ArrowUp" ? +1 : -1);
  if (stepped === null) return;
  event.preventDefault();
  event.target.value = stepped;
  event.target.dispatchEvent(new Event("input", { bubbles: true }));
}
