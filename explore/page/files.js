// Import and export: a leaf.in line pasted or a file opened (leaf.in or a
// TOML design), and the fields written as a leaf.in line, a TOML design, the
// drawing or the workshop's build sheet.

import { api, refusal } from "./api.js";
import { $, download, markField, mendFirst } from "./dom.js";
import { drawing, isStale, scheduleEvaluate } from "./evaluation.js";
import { LEAF_FIELDS, readAlpha, readSuspension, setFields } from "./form.js";
import { modelMembers, setModel, withMaterials } from "./instrument.js";
import { plural } from "./numbers.js";
import { withdrawSwap } from "./swap.js";

// A leaf.in line: an option digit, one ignored column, fifteen fields of five columns.
const LEAF_COLUMNS = 77;
// The largest file read as a design.
const MOST_BYTES = 60000;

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
    if (at) markField(at, refusal(r));
    ioNote(refusal(r), "bad");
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

function importFile(e) {
  const file = e.target.files[0];
  if (!file) return;
  e.target.value = "";  // so that the same file, edited, can be opened again
  if (file.size > MOST_BYTES) return ioNote(`${file.name} is too large to be a design (${file.size} bytes)`, "bad");
  const reader = new FileReader();
  reader.onload = () => importText(String(reader.result), file.name);
  reader.readAsText(file);
}

async function exportLine() {
  const s = readSuspension();
  if (!s) return mendFirst("io_note");
  const r = await api("/api/leaf/write", { suspension: s, iopt: 1 });
  if (!r.ok) return ioNote(refusal(r), "bad");
  const lines = [r.data.line];
  for (const x of r.data.roundings)
    lines.push(`warning: ${x.field} = ${x.value} does not fit in 5 columns; the line reads back ${x.written}`);
  if (!r.data.mass_arm_written) lines.push(`warning: mass_arm = ${s.mass_arm} cannot be written: the legacy program fixes it at 5 cm`);
  $("export_out").textContent = lines.join("\n");
  download("leaf.in", r.data.line + "\n0\n", "text/plain");
  ioNote(r.data.roundings.length ? "the line rounds some values: see the warnings" : "every value fits its columns exactly", r.data.roundings.length ? "warn" : "good");
}

async function exportToml() {
  const s = readSuspension();
  const alpha = readAlpha();
  if (!s || alpha === null) return mendFirst("io_note");
  const model = modelMembers();
  if (model === null) return mendFirst("io_note", "the instrument's marked fields are not right");
  const body = { suspension: s, alpha, ...withMaterials(model) };
  // The design's targets are those of the design the fields hold, as the
  // model chosen evaluates it: its period and the weight it holds (the
  // Design panel's inputs may never have been solved for).
  const e = await api("/api/evaluate", body);
  if (!e.ok) return ioNote(refusal(e), "bad");
  const ev = e.data.evaluation;
  if (ev.status === "converged" && ev.period !== null) body.period = ev.period;
  if (ev.status === "converged" && ev.mass > 0) body.mass = ev.mass;
  const r = await api("/api/toml/write", body);
  if (!r.ok) return ioNote(refusal(r), "bad");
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
  const r = await api("/api/sheet", { suspension: s, alpha, ...model });
  if (!r.ok) return ioNote(refusal(r), "bad");
  download("build_sheet.svg", r.data.svg, "image/svg+xml");
  ioNote(`build_sheet.svg: the ${r.data.model} model's, drawn at 1:${r.data.scale}; print it at 100 %`, "good");
}

function exportSvg() {
  if (!drawing()) return ioNote("nothing drawn yet", "bad");
  $("export_out").textContent = "";  // not the text of another export
  if (isStale()) return mendFirst("io_note", "the drawing is not of the fields: mend the marked fields first");
  download("suspension.svg", drawing(), "image/svg+xml");
  ioNote("suspension.svg: the drawing as quelvint-plot makes it", "good");
}

export function wireFiles() {
  $("import_line").addEventListener("click", importLine);
  $("leaf_line").addEventListener("input", () => markField("leaf_line", ""));
  $("import_file").addEventListener("change", importFile);
  $("export_line").addEventListener("click", exportLine);
  $("export_toml").addEventListener("click", exportToml);
  $("export_svg").addEventListener("click", exportSvg);
  $("export_sheet").addEventListener("click", exportSheet);
}
