// Tuning: the measured period of the built instrument, one knob, and the
// correction that brings it to the target period (the fields' own when none
// is typed); under it, the as-built error of every knob the measured period
// would mean.

import { api, refusal } from "./api.js";
import { $, busy, markField, mendFirst, result } from "./dom.js";
import { scheduleEvaluate, withButtonsDisabled } from "./evaluation.js";
import { markReply, readPositive, readSuspension, writeTexts } from "./form.js";
import { modelMembers } from "./instrument.js";
import { sig, signed } from "./numbers.js";
import { unitShown } from "./units.js";

let tuned = null;  // the last tuning's value for the fields: {field, value}

const readMeasured = () => readPositive("measured_period", "the period");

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
  const measured = readMeasured();
  const target = readTuneTarget();
  const model = modelMembers("/api/tune");
  tuned = null;
  $("tune_apply").hidden = true;
  $("tune_errors").innerHTML = "";
  if (!s || measured === null || target === null || model === null) return mendFirst("tune_result");
  const knob = $("knob").value;
  result("tune_result", "tuning…");
  const request = { suspension: s, measured_period: measured, knob, centred: $("tune_centred").checked };
  if (target !== undefined) request.target_period = target;
  busy(+1);
  const r = await withButtonsDisabled(() => api("/api/tune", { ...request, ...model }));
  busy(-1);
  if (!r.ok) {
    markReply(r);
    result("tune_result", `tuning: ${refusal(r)}`, "bad");
    return;
  }
  const t = r.data;
  const unit = unitShown(t.unit);
  showAsBuiltErrors(t);
  if (t.outcome !== "tuned") {
    result("tune_result", `${t.outcome}: ${t.message}`, "warn");
    return;
  }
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
  result("tune_result", lines.join("; "), "good");
  if (t.field) {
    tuned = { field: t.field, value: t.value };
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
    const check = a.found && a.check.period !== null ? `${sig(a.check.period, 6)} s` : "–";
    for (const text of [a.knob, a.found ? `${signed(a.error_workshop, 4)} ${unitShown(a.unit)}` : "–", check,
      a.found ? (a.check.offset_mm ? `boom at rest ${sig(a.check.offset_mm, 3)} mm off centre` : "") : a.message])
      row.insertCell().textContent = text;
    if (!a.found) row.classList.add("warn");
  }
}

function applyTune() {
  if (!tuned) return;
  writeTexts({ [tuned.field]: String(tuned.value) });
  tuned = null;
  $("tune_apply").hidden = true;
  scheduleEvaluate(0);
}

export function wireTune() {
  $("tune").addEventListener("click", runTune);
  $("tune_apply").addEventListener("click", applyTune);
  $("measured_period").addEventListener("input", readMeasured);
  $("tune_target").addEventListener("input", readTuneTarget);
}
