// quelvint explore: the page's behaviour.  Every figure shown comes from the
// server's JSON API (docs/api-http.md), which answers from the quelvint
// library; the page only reads the fields, asks, and draws the replies.
//
// This module starts the page and wires what spans its panels; each panel
// is a module of its own:
//   form.js        the suspension's form, made from the parameter table
//   instrument.js  the model, the instrument's form and the materials
//   evaluation.js  the evaluation of the fields and its figures
//   tolerances.js  the tolerances and the workshop's readouts
//   travel.js      the period across the boom's travel
//   temperature.js the drift in the frame, both views, the compensation
//   search.js      the design panel's searches (swap.js: the other suspension)
//   tune.js        the tuning of the built instrument
//   optimiser.js   the workshop's optimiser, in rounds
//   sweep.js       the sweep of one parameter
//   files.js       import and export
//   yield.js       the yield study of the shop's tolerances
// on api.js (the requests), dom.js (the page's elements), numbers.js,
// units.js, chart.js and ticks.js (the charts' axes).

import { $, forgetMendNotes, markField } from "./dom.js";
import { evaluateNow, fieldsChanged, onEvaluated, scheduleEvaluate } from "./evaluation.js";
import { wireFiles } from "./files.js";
import { FIELDS, buildForm, checkField, keepDecimals, onFieldKey, readSuspension } from "./form.js";
import { INSTRUMENT, buildInstrument, chooseFlexureMaterial, chooseMaterial, showInstrumentRows } from "./instrument.js";
import { buildOptimiser, wireOptimiser } from "./optimiser.js";
import { wireSearches } from "./search.js";
import { wireSwap } from "./swap.js";
import { followSweep, wireSweep } from "./sweep.js";
import { updateTolerances } from "./tolerances.js";
import { updateTemperature, wireTemperature } from "./temperature.js";
import { updateTravel } from "./travel.js";
import { wireTune } from "./tune.js";
import { wireYield } from "./yield.js";

// Enter in these inputs presses their button.
const ENTER = { temperature_window: "temperature_hold", measured_period: "tune", tune_target: "tune", target_period: "find_period", target_mass: "find_mass", sweep_from: "run_sweep", sweep_to: "run_sweep",
  sweep_points: "run_sweep", leaf_line: "import_line" };
// The inputs beside the form's fields whose arrow keys step their last digit.
const STEPPED = ["alpha", "travel_angle", "target_period", "target_mass", "budget", "sweep_from", "sweep_to", "sweep_points"];

// The suspension's fields and the instrument's: each edit re-evaluates.
function wireFields() {
  $("model").addEventListener("change", () => { showInstrumentRows(); scheduleEvaluate(0); });
  $("spring_material").addEventListener("change", () => { chooseMaterial(); scheduleEvaluate(0); });
  $("frame_material").addEventListener("change", () => scheduleEvaluate(0));
  $("in_flexure_material").addEventListener("change", chooseFlexureMaterial);
  for (const id of ["hinge", ...INSTRUMENT.map((f) => "in_" + f.name)]) {
    const input = $(id);
    input.addEventListener(input.tagName === "SELECT" || input.type === "checkbox" ? "change" : "input", () => {
      showInstrumentRows();
      fieldsChanged("");
    });
    if (input.type === "text") input.addEventListener("keydown", (e) => onFieldKey(e));
  }
  for (const name of FIELDS) {
    $(name).addEventListener("input", () => {
      keepDecimals(name);
      const r = checkField(name, $(name).value);
      markField(name, r.error);
      fieldsChanged(r.error ? `${name}: ${r.error}` : "");
    });
    $(name).addEventListener("keydown", (e) => onFieldKey(e, name));
  }
  $("alpha").addEventListener("input", () => { $("export_out").textContent = ""; scheduleEvaluate(150); });
  $("travel_angle").addEventListener("input", () => { const s = readSuspension(); if (s) updateTravel(s); });
  for (const id of STEPPED) $(id).addEventListener("keydown", (e) => onFieldKey(e));
}

async function start() {
  if (!(await buildForm()) || !(await buildInstrument())) return;
  buildOptimiser();
  showInstrumentRows();
  wireFields();
  wireTune();
  wireSearches();
  wireSwap();
  wireOptimiser();
  wireSweep();
  wireFiles();
  wireTemperature();
  wireYield();
  document.addEventListener("input", forgetMendNotes);
  for (const [id, button] of Object.entries(ENTER))
    $(id).addEventListener("keydown", (e) => {
      if (e.key !== "Enter") return;
      e.preventDefault();
      $(button).click();
    });
  onEvaluated(followSweep);
  onEvaluated((s) => { updateTolerances(s); updateTravel(s); updateTemperature(s); }, true);
  evaluateNow();
}

document.addEventListener("DOMContentLoaded", start);
