// Tuning: the measured period of the built instrument, one knob, and the
// correction that brings it to the target period (the fields' own when none
// is typed); under it, the as-built error of every knob the measured period
// would mean.  And the calibration: a table of bench readings (the knob's
// setting and the period read there, none where it does not swing back), the
// as-built instrument fitted to them by the server, each reading against the
// fit, the setting for the target, and the fitted curve of 1/T² against the
// setting drawn beside the readings.

import { api, refusal } from "./api.js";
import { drawChart } from "./chart.js";
import { $, busy, html, markField, mendFirst, result } from "./dom.js";
import { scheduleEvaluate, withButtonsDisabled } from "./evaluation.js";
import { markReply, readPositive, readSuspension, writeTexts } from "./form.js";
import { modelMembers } from "./instrument.js";
import { parseNumber, sig, signed } from "./numbers.js";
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

// ---------------------------------------------------------------------------
// The calibration from several readings.

let calibrated = null;  // the last calibration's value for the fields: {field, value}

// One row of the readings table: the setting and the period typed, and a
// button that takes the row out.
function addReading(setting = "", period = "") {
  const table = $("cal_readings");
  if (table.rows.length === 0)
    table.innerHTML = "<tr><th>setting (the knob's own unit)</th><th>period read, s (empty: none)</th><th></th></tr>";
  const row = table.insertRow();
  row.className = "reading";
  for (const [cls, value] of [["cal_setting", setting], ["cal_period", period]]) {
    const input = html("input", { type: "text", class: cls, spellcheck: "false" });
    input.value = value;
    row.insertCell().appendChild(input);
  }
  const out = html("button", { type: "button", title: "take this reading out" }, "×");
  out.addEventListener("click", () => row.remove());
  row.insertCell().appendChild(out);
  return row;
}

// The readings typed, [{setting, period}] (period null: none), or null
// with the first that is no reading marked.
function readReadings() {
  const readings = [];
  let good = true;
  for (const row of $("cal_readings").querySelectorAll("tr.reading")) {
    const [s, p] = [row.querySelector(".cal_setting"), row.querySelector(".cal_period")];
    const setting = parseNumber(s.value);
    const period = p.value.trim() === "" ? null : parseNumber(p.value);
    s.classList.toggle("invalid", setting === null);
    p.classList.toggle("invalid", p.value.trim() !== "" && period === null);
    if (setting === null || (p.value.trim() !== "" && period === null)) good = false;
    else readings.push({ setting, period });
  }
  markField("cal_readings", good ? "" : "a setting must be a number, and a period a number or empty (none)");
  return good ? readings : null;
}

async function runCalibrate() {
  const s = readSuspension();
  const readings = readReadings();
  const target = readTuneTarget();
  const model = modelMembers("/api/calibrate");
  calibrated = null;
  $("cal_apply").hidden = true;
  $("cal_residuals").innerHTML = "";
  if (!s || readings === null || target === null || model === null) return mendFirst("cal_result");
  const unknowns = $("cal_unknowns").value.split(/[\s,]+/).filter((u) => u !== "");
  const request = { suspension: s, readings, knob: $("knob").value };
  if (unknowns.length > 0) request.unknowns = unknowns;
  if (target !== undefined) request.target_period = target;
  result("cal_result", "calibrating…");
  busy(+1);
  const r = await withButtonsDisabled(() => api("/api/calibrate", { ...request, ...model }));
  busy(-1);
  if (!r.ok) {
    markReply(r, { readings: "cal_readings", unknowns: "cal_unknowns" });
    result("cal_result", `calibration: ${refusal(r)}`, "bad");
    drawCalibration(null, readings);
    return;
  }
  const c = r.data;
  showResiduals(c);
  drawCalibration(c, readings);
  const fitted = c.unknowns.map((u) => `${u.name === "offset" ? c.knob + " offset" : u.name} ` +
    `${signed(u.value_workshop, 4)} ± ${sig(u.uncertainty_workshop, 2)} ${unitShown(u.unit)}`).join(", ");
  if (c.outcome !== "calibrated") {
    result("cal_result", `${c.outcome}: ${c.message}` + (fitted ? ` (the best fit: ${fitted})` : ""), "warn");
    return;
  }
  const unit = unitShown(c.unit);
  const lines = [
    `fitted from ${c.residuals.length} readings: ${fitted} (residuals ${sig(c.rms_sigmas, 2)} precisions rms)`,
    `for ${sig(c.target_period, 6)} s set ${c.knob} to ${sig(c.setting, 8)} ± ${sig(c.setting_uncertainty_workshop, 2)} ${unit}`,
    c.check.period ? `check: re-evaluated, the fitted instrument there reads ${sig(c.check.period, 6)} s` : "check: no period",
  ];
  if (c.message) lines.push(c.message);
  result("cal_result", lines.join("; "), c.separable ? "good" : "warn");
  calibrated = { field: c.knob, value: c.setting };
  $("cal_apply").textContent = `put ${c.knob} = ${c.setting} into the fields`;
  $("cal_apply").hidden = false;
}

// Each reading against the fitted instrument.
function showResiduals(c) {
  const table = $("cal_residuals");
  table.innerHTML = "<tr><th>setting</th><th>read</th><th>fitted</th><th>residual</th></tr>";
  for (const x of c.residuals) {
    const row = table.insertRow();
    for (const text of [sig(x.setting, 6), x.measured === null ? "no period" : `${sig(x.measured, 6)} s`,
      x.fitted === null ? "no period" : `${sig(x.fitted, 6)} s`, `${signed(x.sigmas, 2)} precisions`])
      row.insertCell().textContent = text;
    if (Math.abs(x.sigmas) > 3) row.classList.add("warn");
  }
}

// 1/T² against the setting: the readings as dots (those of no period marked
// on the axis), the fitted curve, the setting found.
function drawCalibration(c, readings) {
  const dots = readings.filter((x) => x.period !== null).map((x) => [x.setting, 1 / (x.period * x.period)]);
  const curve = c ? c.curve.filter((p) => p.fr2 !== null).map((p) => [p.setting, p.fr2]) : [];
  drawChart($("cal_chart"), {
    xlabel: `setting of ${$("knob").value}`,
    marks: readings.filter((x) => x.period === null).map((x) => ({ x: x.setting, cls: "noperiod" })),
    left: { label: "1/T², 1/s²", series: [{ points: curve, cls: "fit" }, { points: dots, cls: "readings", dots: true }] },
    marker: c && c.outcome === "calibrated" ? c.setting : undefined,
  });
}

function applyCalibration() {
  if (!calibrated) return;
  writeTexts({ [calibrated.field]: String(calibrated.value) });
  calibrated = null;
  $("cal_apply").hidden = true;
  scheduleEvaluate(0);
}

export function wireTune() {
  $("tune").addEventListener("click", runTune);
  $("tune_apply").addEventListener("click", applyTune);
  $("calibrate").addEventListener("click", runCalibrate);
  $("cal_apply").addEventListener("click", applyCalibration);
  $("cal_add").addEventListener("click", () => addReading());
  for (let i = 0; i < 3; ++i) addReading();
  $("measured_period").addEventListener("input", readMeasured);
  $("tune_target").addEventListener("input", readTuneTarget);
}
