#include "design/run_size.hpp"

#include "records/records.hpp"

#include <unistd.h>

#include <cstdio>
#include <limits>

namespace quelvint::designs {
namespace {

std::string gigabytes(double bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g GB", bytes / 1e9);
    return buf;
}

// A point's bytes beyond the fixed parts, by its task.
double task_bytes(const Design& d) {
    switch (d.task) {
        case Task::evaluate:
            // evaluate_all's copy of the suspension and its evaluation.
            return sizeof(Suspension) + sizeof(Evaluation);
        case Task::astatic:
        case Task::period:
            return sizeof(SearchResult) + static_cast<double>(d.budget) * sizeof(SearchPass);
        case Task::mass:
            // Each round of a design is a thickness solve and a period search.
            return sizeof(DesignResult) + 2.0 * static_cast<double>(d.budget) * sizeof(SearchPass);
        case Task::sensitivities:
            return sizeof(Sensitivities) + 16.0 * sizeof(Sensitivity);
        case Task::travel:
            return static_cast<double>(d.points) * sizeof(TravelPoint);
    }
    return 0.0;
}

}  // namespace

std::size_t file_points(const DesignFile& f) {
    std::size_t n = 0;
    for (const Design& d : f.designs) n += point_count(d);
    return n;
}

double run_bytes(const DesignFile& f) {
    double bytes = 0.0;
    for (const Design& d : f.designs) {
        // The name in the point, the record and the table's row (with the
        // allocator's share of each), and the swept values in both.
        const double per_point = sizeof(DesignPoint) + sizeof(records::DesignRecord) + task_bytes(d) +
                                 3.0 * (static_cast<double>(d.name.size()) + 32.0) + 160.0 +
                                 2.0 * static_cast<double>(d.sweep.size()) * (sizeof(std::pair<std::string, double>) + 16.0);
        bytes += per_point * static_cast<double>(point_count(d));
    }
    return bytes;
}

std::size_t memory_for_run() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page);
}

std::string run_too_large(const DesignFile& f, std::size_t memory) {
    const double need = run_bytes(f);
    if (need <= static_cast<double>(memory)) return {};
    const std::size_t designs = f.designs.size();
    return "the " + std::to_string(designs) + (designs == 1 ? " design has " : " designs have ") +
           std::to_string(file_points(f)) + " points in all, which would need about " + gigabytes(need) +
           ", more than half of this machine's memory (" + gigabytes(2.0 * static_cast<double>(memory)) +
           "): sweep fewer points, or carry the designs out in parts (a file-wide [sweep] is swept for every "
           "design)";
}

}  // namespace quelvint::designs
