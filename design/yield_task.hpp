// The design file's yield task: the workshop's yield study of a design, and
// the SVG of its histograms (the period before tuning, the knob's setting).
#pragma once

#include "design/design_file.hpp"
#include "design/design_records.hpp"
#include "design/tasks.hpp"

#include <string>

namespace quelvint::designs {

// The study of d (its [design.tolerances], builds, seed, knob, knob_range,
// target_period) on its model, its builds on every core; its figures into
// r, its progress to hooks.yielding.  A request the
// library refuses leaves as its std::invalid_argument.
void yield_task(const Design& d, const TaskHooks& hooks, records::DesignRecord& r);

// The two histograms of a study as one SVG document, titled with the design's name.
std::string yield_histograms_svg(const workshop::YieldStudy& y, const std::string& name);

}  // namespace quelvint::designs
