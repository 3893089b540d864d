// What a run of a design file's points takes in memory, known before any of
// it is done: a sweep that cannot fit would otherwise end hours later by
// running out of memory, or take the machine with it.
#pragma once

#include "design/design_file.hpp"

#include <cstddef>
#include <string>

namespace quelvint::designs {

// The points of the whole file: each design's, a file-wide [sweep] counted
// once for every design that takes it.
std::size_t file_points(const DesignFile& f);

// About how many bytes the run holds for the file's points at once: the
// chart's figures of every point it draws, and the window of points and
// records in flight (with the searches' passes, the sensitivities and the
// travel its task makes); the records themselves are written as they come.
// Without a chart only the window is held.
double run_bytes(const DesignFile& f, bool chart = true);

// Half of this machine's memory, the most a run may take.
std::size_t memory_for_run();

// Why the run is refused when it needs more than `memory` bytes, or empty.
std::string run_too_large(const DesignFile& f, std::size_t memory, bool chart = true);

}  // namespace quelvint::designs
