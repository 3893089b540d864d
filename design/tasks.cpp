#include "design/tasks.hpp"

#include "batch/pipeline.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

namespace quelvint::designs {
namespace {

records::DesignRecord start_record(const DesignPoint& p) {
    const Design& d = p.design;
    records::DesignRecord r;
    r.name = d.name;
    r.task = to_string(d.task);
    r.point = p.index;
    r.sweep = p.sweep;
    r.period_target = d.period;
    r.mass_target = d.mass;
    r.alpha = d.alpha;
    r.input = d.s;
    r.final = d.s;
    return r;
}

// The suspension a non-searching task works on: a circular arc computes its
// own second clamp and load estimates.
Suspension working(const Design& d) { return d.shape == Shape::circular_arc ? circular_arc(d.s) : d.s; }

}  // namespace

records::DesignRecord carry_out(const DesignPoint& point) {
    const Design& d = point.design;
    records::DesignRecord r = start_record(point);
    try {
        switch (d.task) {
            case Task::evaluate:
                r.final = working(d);
                r.evaluation = evaluate(r.final);
                break;
            case Task::astatic:
                r.search = astatic_search(d.s, d.budget, d.shape);
                break;
            case Task::period:
                r.search = period_search(d.s, *d.period, d.budget, d.shape);
                break;
            case Task::mass:
                if (d.period) {
                    r.design = design(d.s, *d.mass, *d.period, d.budget);
                    r.final = r.design->design;
                    r.evaluation = r.design->evaluation;
                } else {
                    r.final = thickness_for_mass(d.s, *d.mass);
                    r.evaluation = evaluate(r.final);
                }
                break;
            case Task::sensitivities:
                r.final = working(d);
                r.sensitivities = sensitivities(r.final);
                r.evaluation = r.sensitivities->base;
                break;
            case Task::travel:
                r.final = working(d);
                r.evaluation = evaluate(r.final);
                r.travel = travel(r.final, d.max_angle, d.points);
                break;
        }
        if (r.search) {
            r.final = r.search->end;
            r.evaluation = r.search->final;
        }
    } catch (const std::exception& e) {
        // The figures of a task that could not be carried out are zeros, not
        // those of some step on the way.
        r.search.reset();
        r.design.reset();
        r.sensitivities.reset();
        r.travel.reset();
        r.final = d.s;
        r.evaluation = Evaluation{};
        r.error = e.what();
    }
    return r;
}

std::vector<std::string> record_columns(const DesignFile& file) {
    // design_columns reads the swept names of the records and nothing else
    // that a point's result could change.
    std::vector<records::DesignRecord> kinds;
    for (const Design& d : file.designs) {
        if (point_count(d) == 0) continue;
        records::DesignRecord r;
        for (const Axis& a : d.sweep) r.sweep.emplace_back(a.name, 0.0);
        kinds.push_back(std::move(r));
    }
    return records::design_columns(kinds);
}

std::vector<std::size_t> design_of_records(const DesignFile& file) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < file.designs.size(); ++i) {
        std::size_t n = 1;
        for (const Axis& a : file.designs[i].sweep) n *= a.values.size();
        out.insert(out.end(), n, i);
    }
    return out;
}

std::vector<records::DesignRecord> carry_out_all(const DesignFile& file, unsigned jobs,
                                                 const std::function<void(std::size_t, std::size_t)>& progress) {
    std::vector<records::DesignRecord> out;
    carry_out_each(
        file, jobs, [&](const records::DesignRecord& r) { out.push_back(r); }, progress);
    return out;
}

std::size_t records_window() { return batch::Limits{}.window; }

std::size_t carry_out_each(const DesignFile& file, unsigned jobs,
                           const std::function<void(const records::DesignRecord&)>& take,
                           const std::function<void(std::size_t, std::size_t)>& progress) {
    std::size_t total = 0;
    for (const Design& d : file.designs) total += point_count(d);
    if (total == 0) return 0;
    // Each point is a pure function of its own values (an evaluation is
    // exactly evaluate() of its suspension, as in evaluate_all), made by
    // the producer as the window lets it, carried out on the workers and
    // taken back in the order of the file.
    struct Job {
        DesignPoint point;
        records::DesignRecord record;
    };
    std::size_t design = 0, next = 0, made = 0, taken = 0, most = 0;
    std::optional<PointsOf> points;
    std::mutex count;  // made on the producer's thread, taken on the caller's
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(batch::workers_for(jobs), total));
    batch::run_ordered<Job>(
        {workers, records_window()},
        [&](Job& job) {
            while (!points || next == points->size()) {
                if (points) ++design;
                if (design == file.designs.size()) return false;
                points.emplace(file.designs[design]);
                next = 0;
            }
            job.point = (*points)[next++];
            const std::lock_guard lock(count);
            ++made;
            most = std::max(most, made - taken);
            return true;
        },
        [&](Job& job) { job.record = carry_out(job.point); },  // carry_out catches what its task throws
        [&](Job& job) {
            take(job.record);
            job.record = {};
            job.point = {};
            std::size_t done = 0;
            {
                const std::lock_guard lock(count);
                done = ++taken;
            }
            if (progress) progress(done, total);
        });
    return most;
}

}  // namespace quelvint::designs
