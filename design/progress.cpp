#include "design/progress.hpp"

#include "files/printable.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace quelvint::designs {

ProgressBar::~ProgressBar() {
    if (drawn_) std::cerr << "\r\033[K" << std::flush;
}

void ProgressBar::operator()(std::size_t done, std::size_t total) {
    if (!shown_ || total == 0) return;
    const std::size_t filled = 40 * done / total;
    if (drawn_ && filled == last_ && done != total) return;
    last_ = filled;
    drawn_ = true;
    std::cerr << "\r[" << std::string(filled, '=') << std::string(40 - filled, ' ') << "] " << done << "/" << total
              << " points" << std::flush;
}

void ProgressBar::clear() {
    if (drawn_) std::cerr << "\r\033[K" << std::flush;
    drawn_ = false;
}

OptimizerProgress::~OptimizerProgress() {
    if (drawn_) std::cerr << "\r\033[K" << std::flush;
}

bool OptimizerProgress::due() {
    const auto now = std::chrono::steady_clock::now();
    if (!terminal_ && started_ && now - last_ < std::chrono::seconds(5)) return false;
    if (terminal_ && started_ && now - last_ < std::chrono::milliseconds(100)) return false;
    started_ = true;
    last_ = now;
    return true;
}

void OptimizerProgress::show(const char* line) {
    if (terminal_) {
        std::cerr << "\r\033[K" << line << std::flush;
        drawn_ = true;
    } else {
        std::cerr << line << "\n" << std::flush;
    }
}

void OptimizerProgress::operator()(const Design& d, const workshop::YieldProgress& p) {
    const std::lock_guard lock(mutex_);
    if (!due()) return;
    char line[512];
    std::snprintf(line, sizeof line, "quelvint-design: building '%s': %zu of %zu builds, %.1f s",
                  files::printable(d.name).c_str(), p.done, p.total, p.seconds);
    show(line);
}

void OptimizerProgress::operator()(const Design& d, const workshop::OptimizeProgress& p) {
    const std::lock_guard lock(mutex_);
    if (!due()) return;
    char best[64];
    if (std::isnan(p.best_objective))
        std::snprintf(best, sizeof best, "none meets every constraint yet");
    else
        std::snprintf(best, sizeof best, "best objective %.6g", p.best_objective);
    char line[512];
    std::snprintf(line, sizeof line, "quelvint-design: optimising '%s': %d candidates, %lld evaluations, %s, %.1f s",
                  files::printable(d.name).c_str(), p.candidates, p.evaluations, best, p.seconds);
    show(line);
}

void OptimizerProgress::clear() {
    const std::lock_guard lock(mutex_);
    if (drawn_) std::cerr << "\r\033[K" << std::flush;
    drawn_ = false;
}

}  // namespace quelvint::designs
