// Carrying out the tasks of a design file: every design and every point of
// its sweep, on all cores, the results in the order of the file.
#pragma once

#include "design/design_file.hpp"
#include "design/design_records.hpp"

#include <functional>
#include <vector>

namespace quelvint::designs {

// What a long task says while it runs: the optimiser's progress after each
// candidate, on the thread that carries the design out.
struct TaskHooks {
    std::function<void(const Design&, const workshop::OptimizeProgress&)> optimizing;
    // A yield study's builds, after each.
    std::function<void(const Design&, const workshop::YieldProgress&)> yielding;
};

// design/calibrate_task.cpp: task calibrate, the bench readings fitted and
// the knob's setting for the target (workshop::calibrate).
void calibrate_task(const Design& d, const workshop::ModelCalls& calls, records::DesignRecord& r);

// One design, or one point of its sweep, carried out on the calling thread,
// on the design's model through the library's ModelOptions calls.  A task
// that cannot be carried out (a DesignError, a refusal of the library, a
// workshop request that cannot be met) leaves its reason in `error`: the
// workshop's message names the requirement and by how much it is missed.
records::DesignRecord carry_out(const DesignPoint& point, const TaskHooks& hooks = {});
// The same with an `evaluate` task's solves started from the evaluation of
// the point before it in its sweep (evaluate_near: on the physical model
// the same figures to their error estimates, in fewer iterations).
records::DesignRecord carry_out(const DesignPoint& point, const Evaluation& neighbour, const TaskHooks& hooks = {});

// Every point of every design.  Points whose task is `evaluate` go to
// evaluate_all together; the others are shared among `jobs` threads (0:
// every hardware thread).  The results are in the order of the file and the
// same for any number of threads.  `progress` is called on the calling
// thread with the points done and the total.
std::vector<records::DesignRecord> carry_out_all(const DesignFile& file, unsigned jobs,
                                                 const std::function<void(std::size_t, std::size_t)>& progress = {},
                                                 const TaskHooks& hooks = {});

// The same records handed to `take` one by one, in the order of the file,
// on the calling thread, as they are done: the points are made as the
// pipeline asks for them and at most its window of them and their records
// lives at once, so a sweep of any length takes a bounded memory.  `take`
// may keep nothing of the record it is given.  Returns the most records
// made and not yet taken at any moment.
std::size_t carry_out_each(const DesignFile& file, unsigned jobs,
                           const std::function<void(const records::DesignRecord&)>& take,
                           const std::function<void(std::size_t, std::size_t)>& progress = {},
                           const TaskHooks& hooks = {});

// The most points and records carry_out_each holds at once, and on one
// thread: its pipeline's window of runs of consecutive points of a design,
// each point of a run after the first solved from the one before it, so
// that each point's start follows from the file alone, whatever the
// threads.
std::size_t records_window();
std::size_t points_per_run();

// The CSV columns of the file's records, known before any is made: those of
// a record with every part, and the swept parameters in order.
std::vector<std::string> record_columns(const DesignFile& file);

// Which design each record belongs to: its index in file.designs.
std::vector<std::size_t> design_of_records(const DesignFile& file);

}  // namespace quelvint::designs
