// The workshop's temperature figures inside the library: the readouts'
// frame-inclusive drift and the clamps' compliance, and the build sheet's
// lines of them.
#pragma once

#include "quelvint/workshop.hpp"

#include <string>
#include <vector>

namespace quelvint::workshop::detail {

// The readouts' temperature (with the spring's and the frame's materials
// named: the frame-inclusive drift and re-trim, and `temperature`) and the
// period's sensitivity to the clamps' compliance (on the physical model).
void temperature_part(const Suspension& s, const SpringFigures& material, const ModelCalls& model, Readouts& r);

// The build sheet's lines of text about temperature and the clamps: the
// drift (the modulus's alone, or both views in the frame named with the
// window and the compensating coefficient) and the clamps' compliance.
std::vector<std::string> temperature_lines(const Readouts& r, const SpringFigures& material);

}  // namespace quelvint::workshop::detail
