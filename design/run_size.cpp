#include "design/run_size.hpp"

#include "design/chart.hpp"
#include "design/design_records.hpp"
#include "design/tasks.hpp"

#include <unistd.h>

#include <algorithm>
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
            // And the workshop's readouts.
            return sizeof(Sensitivities) + 16.0 * sizeof(Sensitivity) + sizeof(records::WorkshopResults) +
                   16.0 * sizeof(workshop::Tolerance);
        case Task::travel:
            return static_cast<double>(d.points) * sizeof(TravelPoint);
        case Task::strain_design:
        case Task::tune:
        case Task::optimize:
        case Task::build_sheet:
        case Task::calibrate:
            // The workshop's results, its readouts' tolerances, a sheet's page.
            return sizeof(records::WorkshopResults) + 16.0 * sizeof(workshop::Tolerance) +
                   (d.task == Task::build_sheet ? 200e3 : 0.0);
        case Task::yield:
            // Every build's figures and draws, and their record's text.
            return sizeof(records::WorkshopResults) +
                   static_cast<double>(d.workshop.builds) *
                       (4.0 * sizeof(double) + sizeof(EvalStatus) + 32.0 +
                        static_cast<double>(d.workshop.tolerances.size()) * sizeof(double) + 100.0);
    }
    return 0.0;
}

}  // namespace

std::size_t file_points(const DesignFile& f) {
    std::size_t n = 0;
    for (const Design& d : f.designs) n += point_count(d);
    return n;
}

double run_bytes(const DesignFile& f, bool chart) {
    // The records are written as they come: what grows with the points is
    // the chart's two figures of each point it draws (every point of a
    // line, at most 100 x 100 of a map); the rest is the pipeline's window
    // of points and records in flight.
    double bytes = 0.0, points = 0.0, per_point = 0.0;
    for (const Design& d : f.designs) {
        const double n = static_cast<double>(point_count(d));
        points += n;
        if (chart) bytes += static_cast<double>(chart_points(d)) * sizeof(ChartPoint);
        // The name in the point and the record (with the allocator's share
        // of each), and the swept values in both.
        if (n > 0)
            per_point = std::max(per_point, sizeof(DesignPoint) + sizeof(records::DesignRecord) + task_bytes(d) +
                                                2.0 * (static_cast<double>(d.name.size()) + 32.0) +
                                                2.0 * static_cast<double>(d.sweep.size()) *
                                                    (sizeof(std::pair<std::string, double>) + 16.0));
    }
    return bytes + per_point * std::min(points, static_cast<double>(records_window()));
}

std::size_t memory_for_run() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page);
}

std::string run_too_large(const DesignFile& f, std::size_t memory, bool chart) {
    const double need = run_bytes(f, chart);
    if (need <= static_cast<double>(memory)) return {};
    const std::size_t designs = f.designs.size();
    return "the " + std::to_string(designs) + (designs == 1 ? " design has " : " designs have ") +
           std::to_string(file_points(f)) + " points in all, which would need about " + gigabytes(need) +
           ", more than half of this machine's memory (" + gigabytes(2.0 * static_cast<double>(memory)) +
           "): sweep fewer points, or carry the designs out in parts (a file-wide [sweep] is swept for every "
           "design)" +
           (chart ? std::string(", or write no chart (--no-svg), which holds two figures of every point it draws")
                  : std::string());
}

}  // namespace quelvint::designs
