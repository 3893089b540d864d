// Axis ranges and ticks, by the rule the design tool's charts follow
// (drawing/ticks.hpp, where it is set out; the same arithmetic here).  An
// axis shows the finite values: none, 0 to 1; all alike, 5 % of them
// either side (1 about 0); closer than the least span asked for (a figure
// axis: 10⁻⁵ of its magnitude, for the solves scatter by some 10⁻¹⁰), that
// span about their middle; at least 10⁻¹² of its magnitude; then a
// twentieth more at each end.  Ticks at 1, 2 or 5 times a power of ten,
// labelled with the decimals their step needs (ticks 2·10⁻⁵ apart about
// 15 s read 15.00010, 15.00012, …); beyond nine decimals or from 10⁹ on,
// in exponent form with the digits that tell them apart.
//
// This module imports nothing: tests/drawing/test_page_ticks.py runs it
// against the rule's own code.

export const MIN_SPAN = 1e-5;
const LEAST_RESOLUTION = 1e-12;
const MOST_TICKS = 1000;
const LARGEST = Number.MAX_VALUE;
const bounded = (v) => Math.min(Math.max(v, -LARGEST), LARGEST);
const powerOfTen = (k) => Number("1e" + k);

function decade(x) {
  let k = Math.floor(Math.log10(x));
  if (powerOfTen(k) > x) k -= 1;
  if (powerOfTen(k + 1) <= x) k += 1;
  return k;
}

function spread(values, leastSpan = 0) {
  let lo = Infinity, hi = -Infinity;
  for (const v of values) if (Number.isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  if (!Number.isFinite(lo)) return [0, 1];
  if (lo === hi) { const d = lo === 0 ? 1 : Math.abs(lo) * 0.05; lo = bounded(lo - d); hi = bounded(hi + d); }
  const need = Math.max(leastSpan, LEAST_RESOLUTION) * Math.max(Math.abs(lo), Math.abs(hi));
  if (hi / 2 - lo / 2 < need / 2) { const mid = lo / 2 + hi / 2; lo = bounded(mid - need / 2); hi = bounded(mid + need / 2); }
  return lo < hi ? [lo, hi] : [0, 1];
}

// The range of an axis showing `values`.
export function extent(values, leastSpan = 0) {
  const [lo, hi] = spread(values, leastSpan);
  const d = (hi / 2 - lo / 2) / 10;
  return [bounded(lo - d), bounded(hi + d)];
}

// Where v lies between lo (0) and hi (1), without overflow.
export function fraction(v, lo, hi) {
  const s = hi - lo;
  return Number.isFinite(s) ? (v - lo) / s : (v / 2 - lo / 2) / (hi / 2 - lo / 2);
}

// About `count` ticks from lo to hi: [{v, label}].
export function niceTicks(lo, hi, count) {
  const ticks = [];
  if (!(lo < hi) || !Number.isFinite(lo) || !Number.isFinite(hi)) return ticks;
  const s = hi - lo;
  const raw = (Number.isFinite(s) ? s : LARGEST) / Math.max(1, count);
  if (!(raw > 0) || !Number.isFinite(raw)) return ticks;
  let k = decade(raw);
  const p = powerOfTen(k);
  if (!(p > 0)) return ticks;
  const f = raw / p;
  let m = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
  let step = m * p;
  if (!Number.isFinite(step)) { step = p; m = 1; }
  if (m === 10) { k += 1; step = powerOfTen(k); }
  const first = Math.ceil(lo / step - 1e-9), last = Math.floor(hi / step + 1e-9);
  if (!(Math.abs(first) < 2 ** 52 && Math.abs(last) < 2 ** 52) || last - first > MOST_TICKS) return ticks;
  const decimals = Math.max(0, -k);
  let biggest = 0;
  for (let i = first; i <= last; i += 1) {
    const v = i * step;
    if (!Number.isFinite(v)) continue;
    ticks.push({ v: v === 0 ? 0 : v });
    biggest = Math.max(biggest, Math.abs(v));
  }
  const fixed = decimals <= 9 && biggest < 1e9;
  const digits = Math.min(Math.max(biggest > 0 ? decade(biggest) - k + 1 : 1, 1), 17);
  for (const t of ticks)
    t.label = fixed ? t.v.toFixed(decimals) : t.v === 0 ? "0" : t.v.toExponential(digits - 1);
  return ticks;
}
