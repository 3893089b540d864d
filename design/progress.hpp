// What quelvint-design shows on standard error while the designs are carried
// out: a bar of the points done, and the optimiser's progress.  Each takes
// its line away before the table goes out on the same terminal.
#pragma once

#include "design/design_file.hpp"

#include <chrono>
#include <cstddef>
#include <mutex>

namespace quelvint::designs {

// A bar of the points done, drawn only when a person is watching (`shown`:
// standard error is a terminal).
class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void operator()(std::size_t done, std::size_t total);
    // Takes the bar away; the next call draws it again.
    void clear();

private:
    bool shown_;
    bool drawn_ = false;
    std::size_t last_ = 0;
};

// The optimiser's progress: one line rewritten on a terminal, else a line
// every few seconds.  Called from the threads that carry the designs out.
class OptimizerProgress {
public:
    explicit OptimizerProgress(bool terminal) : terminal_(terminal) {}
    ~OptimizerProgress();
    OptimizerProgress(const OptimizerProgress&) = delete;
    OptimizerProgress& operator=(const OptimizerProgress&) = delete;

    void operator()(const Design& d, const workshop::OptimizeProgress& p);
    // A yield study's builds, the same way.
    void operator()(const Design& d, const workshop::YieldProgress& p);
    void clear();

private:
    bool due();  // a line is due now (the mutex held)
    void show(const char* line);
    bool terminal_;
    bool drawn_ = false, started_ = false;
    std::chrono::steady_clock::time_point last_;
    std::mutex mutex_;
};

}  // namespace quelvint::designs
