// The optimiser: the workshop's, run in rounds of a few candidates, each
// from the best of the rounds before, so that the page shows how it goes
// and can stop it between two rounds.

import { api } from "./api.js";
import { $, busy, html, markField, mendFirst, result } from "./dom.js";
import { POSITIVE, UNITS, onFieldKey, readNumber, readPositive, readSuspension, sayRefusal, textsOf } from "./form.js";
import { modelMembers } from "./instrument.js";
import { parseNumber, plural, sig, signed } from "./numbers.js";
import { offerSwap } from "./swap.js";
import { unitShown } from "./units.js";
import { yieldMembers } from "./yield.js";

// The fields it may move, each with the half-width of its range about the
// fields' value at the start (the server refuses, naming the field, one
// that the section's unknown does not leave free).
const OPT_FIELDS = [["wu", 3], ["wo", 3], ["xo", 0.2], ["yo", 0.2], ["fl", 0.5], ["fk", 10], ["ax", 3], ["mass_arm", 1],
  ["wi", 0.5], ["th", 0.005]];
const OPT_FREE = ["wu", "wo"];
const OPT_ROUND = 15;       // candidates of one request
const OPT_MOST_ROUNDS = 20;
const OPT_GAIN = 1e-6;      // in the objective (a logarithm): less is no better
// The optimiser's inputs of the members spelt as the design panel's are.
const OWN_INPUTS = { mass: "opt_mass", period: "opt_period" };

let running = null;  // the run under way: {stop: asked to stop}

export function buildOptimiser() {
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
  // The least margin and clearance: their ranges are the library's, said when it refuses one.
  const margin = readNumber("opt_margin");
  const clearance = readNumber("opt_clearance");
  const bounds = {};
  let good = period !== null && mass !== null && margin !== null && clearance !== null;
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
  // The yield objective: the Yield panel's study of every candidate.
  const study = $("opt_objective").value === "yield" ? yieldMembers() : undefined;
  if (!good || !s || study === null) return null;
  return { mass, period, min_strain_margin: margin, min_clearance: clearance,
    unknown: $("opt_unknown").value, objective: $("opt_objective").value, bounds, max_candidates: OPT_ROUND,
    ...(study ? { yield: study } : {}) };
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
  if (running) return;
  const s = readSuspension();
  const request = optimizeRequest(s);
  const model = modelMembers("/api/optimize");
  for (const id of ["optimize_slacks", "optimize_moves"]) $(id).innerHTML = "";
  $("optimize_progress").textContent = "";
  if (!s || request === null || model === null) return mendFirst("optimize_result");
  const run = (running = { stop: false });
  $("optimize").disabled = true;
  $("optimize_stop").hidden = false;
  $("optimize_stop").disabled = false;
  $("optimize_stop").textContent = "Stop";
  result("optimize_result", "optimising…");
  busy(+1);
  const total = { candidates: 0, evaluations: 0, seconds: 0 };
  let best = null, start = s, rounds = 0, ended = "", failed = null;
  try {
    while (rounds < OPT_MOST_ROUNDS) {
      const r = await api("/api/optimize", { suspension: start, ...request, ...model });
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
    running = null;
    $("optimize").disabled = false;
    $("optimize_stop").hidden = true;
  }
  if (failed) {
    sayRefusal("optimize_result", failed,
      { prefix: "optimiser: ", suffix: best ? "; the rounds before it are shown" : "", own: OWN_INPUTS });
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
    ` (least tolerance ${sig(b.least_tolerance, 3)} ${unitShown(b.least_tolerance_unit)}` +
    `${b.least_tolerance_of ? " of " + b.least_tolerance_of : ""}, travel ${sig(b.travel_mm, 3)} mm)` +
    (best.outcome === "optimised" ? "" : ", no candidate meets every constraint yet");
}

// The best of the rounds: each constraint's slack, the fields it moved from
// the fields' values at the start, and the offer of it for the fields.
function showOptimizeResult(d, s, ended, say) {
  if (say)
    result("optimize_result", (d.outcome === "optimised" ? "optimised" : d.message) + `; ended: ${ended}`,
      d.outcome === "optimised" ? "good" : "warn");
  const slacks = $("optimize_slacks");
  slacks.innerHTML = "<tr><th>constraint</th><th>value</th><th>bound</th><th>slack</th></tr>";
  for (const k of d.slacks) {
    const row = slacks.insertRow();
    const unit = k.name === "clearance" ? " cm" : UNITS[k.name] ? ` ${UNITS[k.name]}` : "";
    for (const text of [k.name, sig(k.value, 5) + unit, sig(k.bound, 5) + unit, signed(k.slack, 3) + unit])
      row.insertCell().textContent = text;
    row.classList.add(k.holds ? "good" : "bad");
  }
  const moves = $("optimize_moves");
  moves.innerHTML = "<tr><th>field</th><th>fields</th><th>result</th><th>moved</th></tr>";
  for (const m of d.moves) {
    const from = s[m.name], to = d.suspension[m.name];
    const row = moves.insertRow();
    for (const text of [m.name, sig(from, 7), sig(to, 7), `${signed(to - from, 3)} ${UNITS[m.name] || ""}`])
      row.insertCell().textContent = text;
  }
  offerSwap(textsOf(d.suspension), "put the optimiser's result into the fields", "optimize_swap");
}

function stopOptimize() {
  if (!running) return;
  running.stop = true;
  $("optimize_stop").disabled = true;
  $("optimize_stop").textContent = "stopping after this round…";
}

export function wireOptimiser() {
  $("optimize").addEventListener("click", runOptimize);
  $("optimize_stop").addEventListener("click", stopOptimize);
  // The optimiser's marks go as soon as their values are right.
  for (const id of ["opt_period", "opt_mass", "opt_margin", "opt_clearance", ...OPT_FIELDS.map(([name]) => "opt_pm_" + name)]) {
    $(id).addEventListener("input", () => optimizeRequest(null));
    $(id).addEventListener("keydown", (e) => onFieldKey(e));
  }
  for (const [name] of OPT_FIELDS) $("opt_free_" + name).addEventListener("change", () => optimizeRequest(null));
}
