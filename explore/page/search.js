// The searches of the design panel (astatic, period, the thickness for the
// mass, and both at once): each shows its passes and puts its result into
// the fields.

import { api } from "./api.js";
import { $, busy, mendFirst, result } from "./dom.js";
import { scheduleEvaluate, withButtonsDisabled } from "./evaluation.js";
import { fieldTexts, readAlpha, readNumber, readPositive, readSuspension, sayRefusal, textsOf, writeTexts } from "./form.js";
import { modelMembers } from "./instrument.js";
import { plural, sig } from "./numbers.js";
import { SWAP_BACK, SWAP_END, offerSwap } from "./swap.js";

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

// The budget of passes (its range is the library's, said when it refuses one).
const readBudget = () => readNumber("budget");

// One search: `extra`, the members of its request beside the suspension
// (null where an input is not right), and `resultOf`, what its reply means:
// {suspension, passes, summary, good, succeeded}.
async function runSearch(path, extra, label, resultOf) {
  const s = readSuspension();
  const budget = readBudget();
  const model = modelMembers(path);
  if (!s || budget === null || model === null || Object.values(extra).some((v) => v === null)) {
    mendFirst("search_result");
    return;
  }
  const body = { suspension: s, ...extra, ...model };
  if (path !== "/api/mass") body.budget = budget;
  result("search_result", label + "…");
  busy(+1);
  const r = await withButtonsDisabled(() => api(path, body));
  busy(-1);
  if (!r.ok) {
    sayRefusal("search_result", r, { prefix: `${label}: ` });
    return;
  }
  const { suspension, passes, summary, good, succeeded } = resultOf(r.data);
  showPasses(passes);
  result("search_result", summary + (succeeded ? "; the fields now hold where it ended"
    : "; the fields keep the suspension they had"), good ? "good" : "warn");
  // A search that failed would leave the designer a suspension nobody asked
  // for: the fields stay, and its end is one click away.  A search that
  // succeeded goes into the fields, and the suspension before it is one
  // click away.
  const end = textsOf(suspension);
  if (succeeded) {
    offerSwap(fieldTexts(), SWAP_BACK);
    writeTexts(end);
    scheduleEvaluate(0);
  } else {
    offerSwap(end, SWAP_END);
  }
}

function searchSummary(name, d) {
  const f = d.final;
  const there = f.status !== "converged" ? "the solve fails there"
    : `${f.period === null ? "no period" : `period ${sig(f.period, 6)} s`}, nlin1 ${sig(f.nlin1, 4)}`;
  return `${name}: ${d.stop.replace(/_/g, " ")} after ${plural(d.passes.length, "pass", "passes")}; ${there}`;
}

const targetPeriod = () => readPositive("target_period", "the period");
const targetMass = () => readPositive("target_mass", "the mass");

export function wireSearches() {
  $("find_astatic").addEventListener("click", () =>
    runSearch("/api/astatic", { shape: $("shape").value, alpha: readAlpha() }, "astatic search", (d) => ({
      suspension: d.end, passes: d.passes, summary: searchSummary("astatic search", d), good: d.succeeded, succeeded: d.succeeded,
    })));
  $("find_period").addEventListener("click", () =>
    runSearch("/api/period", { period: targetPeriod(), shape: $("shape").value, alpha: readAlpha() },
      "period search", (d) => ({ suspension: d.end, passes: d.passes, summary: searchSummary(`search for ${d.target_period} s`, d),
        good: d.succeeded, succeeded: d.succeeded })));
  $("find_mass").addEventListener("click", () =>
    runSearch("/api/mass", { mass: targetMass(), alpha: readAlpha() }, "thickness for the mass", (d) => ({
      suspension: d.suspension, passes: [],
      summary: `thickness ${sig(d.suspension.th, 6)} cm holds ${sig(d.evaluation.mass, 6)} kp (asked ${d.target_mass} kp)`,
      good: true, succeeded: true,
    })));
  $("find_design").addEventListener("click", () =>
    runSearch("/api/design", { mass: targetMass(), period: targetPeriod(), alpha: readAlpha() }, "design", (d) => ({
      suspension: d.design, passes: [],
      summary: `design: ${d.stop.replace(/_/g, " ")} after ${plural(d.rounds, "round")}, ${plural(d.evaluations, "evaluation")}; ` +
        (d.evaluation.status !== "converged" ? "the solve fails there"
          : `period ${d.evaluation.period === null ? "none" : sig(d.evaluation.period, 6) + " s"}, mass ${sig(d.evaluation.mass, 6)} kp` +
            (d.evaluation.overstrained ? "; past the strain limit" : "")),
      good: d.succeeded && !d.evaluation.overstrained, succeeded: d.succeeded,
    })));
  // The workshop's strain design: the unknown and the margin passed to the
  // library, which holds them (its refusal is said at the input it names).
  $("find_strain").addEventListener("click", () =>
    runSearch("/api/strain_design", { mass: targetMass(), period: targetPeriod(), min_strain_margin: readNumber("design_margin"),
      unknown: $("strain_unknown").value, alpha: readAlpha() }, "strain design", (d) => ({
      suspension: d.suspension, passes: [],
      summary: `strain design: ${d.outcome.replace(/_/g, " ")}, ${plural(d.evaluations, "evaluation")}; ` +
        (d.evaluation.status !== "converged" ? "the solve fails there"
          : `period ${d.evaluation.period === null ? "none" : sig(d.evaluation.period, 6) + " s"}, mass ${sig(d.evaluation.mass, 6)} kp, ` +
            `th ${sig(d.suspension.th, 6)} cm, wi ${sig(d.suspension.wi, 6)} cm, strain margin ${sig(d.strain_margin, 4)}`) +
        (d.message ? `; ${d.message}` : "") +
        (d.mend ? `; mend: th ${sig(d.mend.thickness, 5)} cm with wi ${sig(d.mend.width, 5)} cm` +
          (d.mend.length === null ? "" : `, or fl ${sig(d.mend.length, 5)} cm`) : ""),
      good: d.succeeded, succeeded: d.succeeded,
    })));
  // A mark on these goes as soon as the value is right, not at the next press of their button.
  $("target_period").addEventListener("input", targetPeriod);
  $("target_mass").addEventListener("input", targetMass);
  $("budget").addEventListener("input", readBudget);
}
