// Carrying out the tasks of a design file: every design and every point of
// its sweep, on all cores, the results in the order of the file.
#pragma once

#include "design/design_file.hpp"
#include "records/records.hpp"

#include <functional>
#include <vector>

namespace quelvint::designs {

// One design, or one point of its sweep, carried out on the calling thread.
// A task that cannot be carried out (a DesignError, or a function not
// available) leaves its reason in `error` and zeros in the figures.
records::DesignRecord carry_out(const DesignPoint& point);

// Every point of every design.  Points whose task is `evaluate` go to
// evaluate_all together; the others are shared among `jobs` threads (0:
// every hardware thread).  The results are in the order of the file and the
// same for any number of threads.  `progress` is called on the calling
// thread with the points done and the total.
std::vector<records::DesignRecord> carry_out_all(const DesignFile& file, unsigned jobs,
                                                 const std::function<void(std::size_t, std::size_t)>& progress = {});

// Which design each record belongs to: its index in file.designs.
std::vector<std::size_t> design_of_records(const DesignFile& file);

}  // namespace quelvint::designs
