// The page's elements: finding and making them, the notes and marks the
// panels write, the busy sign and the downloads.

export const $ = (id) => document.getElementById(id);

// An element of the page.
export function html(name, attrs, text) {
  const e = document.createElement(name);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

// The header's sign that a request is under way, shown while any is.
let busyCount = 0;
export function busy(delta) {
  busyCount += delta;
  $("busy").hidden = busyCount === 0;
}

// The header's note.
export function note(text, cls) {
  const n = $("note");
  n.textContent = text;
  n.className = "note " + (cls || "");
}

// A refusal for a field that is marked: "mend the marked fields first".  It
// goes with the first edit, as the marks themselves go with the mending.
export function mendFirst(id, text) {
  $(id).textContent = text || "mend the marked fields first";
  $(id).className = ($(id).classList.contains("result") ? "result" : "note") + " bad";
  $(id).dataset.mend = "";
}
export function forgetMendNotes() {
  for (const e of document.querySelectorAll("[data-mend]")) {
    e.textContent = "";
    delete e.dataset.mend;
  }
}

// Marks an input as invalid with its message beside it (in "<id>_msg"), or
// clears the mark when the message is empty.
export function markField(id, message) {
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

// A result line of a panel (its text and its class: "good", "warn", "bad").
export function result(id, text, cls) {
  delete $(id).dataset.mend;
  $(id).textContent = text;
  $(id).className = "result" + (cls ? " " + cls : "");
}

export function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
