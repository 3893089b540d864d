// The other suspension of the last search (the one before it, or where it
// ended), which #search_swap exchanges with the fields'.  The optimiser's
// result is offered the same way, at its own panel's button; one other
// suspension is offered at a time.

import { $ } from "./dom.js";
import { scheduleEvaluate } from "./evaluation.js";
import { fieldTexts, writeTexts } from "./form.js";

export const SWAP_BACK = "back to the fields before the search", SWAP_END = "put where it ended into the fields";
const SWAP_BUTTONS = ["search_swap", "optimize_swap"];
let offered = null;  // {texts, label, button}

export function offerSwap(texts, label, button = "search_swap") {
  offered = { texts, label, button };
  for (const id of SWAP_BUTTONS) $(id).hidden = id !== button;
  $(button).textContent = label;
}

function swapFields() {
  if (!offered) return;
  const { texts, label, button } = offered;
  offerSwap(fieldTexts(), label === SWAP_BACK ? SWAP_END : SWAP_BACK, button);
  writeTexts(texts);
  scheduleEvaluate(0);
}

export function withdrawSwap() {
  offered = null;
  for (const id of SWAP_BUTTONS) $(id).hidden = true;
}

export function wireSwap() {
  for (const id of SWAP_BUTTONS) $(id).addEventListener("click", swapFields);
}
