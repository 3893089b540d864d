// Numbers in and out: reading a number as a person types it, writing a
// figure with its significant digits, stepping the last digit typed.

// A decimal number as a person types it; D as an exponent letter, as leaf.in allows.
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$/;

export function parseNumber(text) {
  const t = text.trim();
  if (!NUMBER.test(t)) return null;
  const v = Number(t.replace(/[dD]/, "e"));
  return Number.isFinite(v) ? v : null;
}

// The message of a text that is not a number: empty, or what was typed.
export function notANumber(text) {
  return text.trim() === "" ? "empty: a number is needed" : `"${text.trim()}" is not a number`;
}

export function sig(v, digits) {
  if (v === null || v === undefined || !Number.isFinite(v)) return "–";
  if (v === 0) return "0";
  const a = Math.abs(v);
  if (a >= 1e6 || a < 1e-4) return v.toExponential(digits - 1);
  return v.toPrecision(digits);
}

// A figure with its sign, "+" before one above zero.
export const signed = (v, digits) => (v > 0 ? "+" : "") + sig(v, digits);

export const plural = (n, one, many) => `${n} ${n === 1 ? one : many || one + "s"}`;

// The decimals of a number as typed ("-1.80": 2), null with an exponent.
export function decimalsOf(text) {
  const m = text.trim().match(/^[+-]?\d*(?:\.(\d*))?([eEdD][+-]?\d+)?$/);
  if (!m || m[2]) return null;
  return m[1] === undefined ? 0 : m[1].length;
}

// Steps the last digit of a typed number up or down (dir = +1 or -1),
// exactly in decimal: "-1.80" -> "-1.79", "0.050" -> "0.049", "2.1e6" -> "2.2e6".
export function stepText(text, dir) {
  const m = text.trim().match(/^([+-]?)(\d*)(?:\.(\d*))?([eEdD][+-]?\d+)?$/);
  if (!m || (m[2] === "" && (m[3] === undefined || m[3] === ""))) return null;
  const intPart = m[2] || "0";
  const frac = m[3] === undefined ? null : m[3];
  const decimals = frac === null ? 0 : frac.length;
  let n = BigInt((m[1] === "-" ? "-" : "") + intPart + (frac || ""));
  n += BigInt(dir);
  const neg = n < 0n;
  const digits = (neg ? -n : n).toString().padStart(decimals + 1, "0");
  let out = decimals > 0 ? digits.slice(0, -decimals) + "." + digits.slice(-decimals) : digits;
  if (frac !== null && decimals === 0) out += ".";
  return (neg ? "-" : "") + out + (m[4] || "");
}
