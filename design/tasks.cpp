#include "design/tasks.hpp"

#include "batch/pipeline.hpp"

#include <algorithm>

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
    std::vector<DesignPoint> points;
    for (const Design& d : file.designs)
        for (DesignPoint& p : points_of(d)) points.push_back(std::move(p));
    const std::size_t total = points.size();
    std::vector<records::DesignRecord> out(total);

    // The evaluations first, all in one batch.
    std::vector<std::size_t> evaluated;
    std::vector<Suspension> suspensions;
    for (std::size_t i = 0; i < total; ++i)
        if (points[i].design.task == Task::evaluate) {
            evaluated.push_back(i);
            suspensions.push_back(working(points[i].design));
        }
    std::size_t done = 0;
    if (!suspensions.empty()) {
        const std::vector<Evaluation> results = evaluate_all(suspensions, jobs, [&](std::size_t n, std::size_t) {
            if (progress) progress(n, total);
        });
        for (std::size_t k = 0; k < evaluated.size(); ++k) {
            records::DesignRecord r = start_record(points[evaluated[k]]);
            r.final = suspensions[k];
            r.evaluation = results[k];
            out[evaluated[k]] = std::move(r);
        }
        done = evaluated.size();
    }

    // The searches and designs, on the batch pipeline: each point is a pure
    // function of its own values, taken back in the order of the file.
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < total; ++i)
        if (points[i].design.task != Task::evaluate) rest.push_back(i);
    if (rest.empty()) return out;
    struct Job {
        std::size_t point = 0;
    };
    std::size_t next = 0;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(batch::workers_for(jobs), rest.size()));
    batch::run_ordered<Job>(
        {workers, batch::Limits{}.window},
        [&](Job& job) {
            if (next == rest.size()) return false;
            job.point = rest[next++];
            return true;
        },
        [&](Job& job) { out[job.point] = carry_out(points[job.point]); },  // carry_out catches what its task throws
        [&](Job&) {
            ++done;
            if (progress) progress(done, total);
        });
    return out;
}

}  // namespace quelvint::designs
