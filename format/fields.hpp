// The single fields of a record: how one number is written into, or read
// from, a fixed number of columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvint::fieldio {

// iw: decimal digits right-aligned in w columns; w asterisks if it needs more.
void put_integer(std::string& out, long long value, int w);

// fw.d: the exact binary value rounded to d decimals, ties away from zero,
// right-aligned in w columns.  A 0 before the point is dropped only when the
// text would not fit otherwise; a value that rounds to zero has no minus
// sign; overflow (after rounding) and non-finite values give w asterisks.
void put_fixed(std::string& out, double value, int w, int d);

// dw.d: 0.ddd times a power of ten, the mantissa rounded to d digits (ties
// away from zero), the exponent as D, its sign and two digits, or as its sign
// and three digits without the letter; right-aligned in w columns.  With no
// significant digit (d < 1) the field is w asterisks.
void put_exponent(std::string& out, double value, int w, int d);

// Input conversions of one field's columns.  Blanks are ignored wherever they
// stand and a field of blanks is zero; anything unreadable gives nullopt.
std::optional<int> get_integer(std::string_view field);

// A real with d implied decimals: without a decimal point, the last d digits
// before any exponent are the fraction.  The exponent is E or D (either case)
// with an optional sign, or a bare sign, followed by digits.  The result is
// the double nearest to the decimal value.
std::optional<double> get_fixed(std::string_view field, int d);

}  // namespace quelvint::fieldio
