#include "design/tasks.hpp"

#include "batch/pipeline.hpp"
#include "design/yield_task.hpp"
#include "quelvint/units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

namespace quelvint::designs {
namespace {

records::DesignRecord start_record(const DesignPoint& p) {
    const Design& d = p.design;
    records::DesignRecord r;
    r.name = d.name;
    r.task = to_string(d.task);
    r.model = d.model;
    if (takes_instrument(d.model)) r.instrument = d.instrument;
    r.material = d.material;
    r.spring_weight = d.spring_weight;
    r.frame_material = d.frame_material;
    r.flexure_material = d.flexure_material;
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

std::string shown(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// A workshop result that failed: its message, with the outcome.
[[noreturn]] void refuse(const char* what, const std::string& message) {
    throw std::runtime_error(std::string(what) + ": " + message);
}

// The drift with the spring's and the frame's expansions (the physical
// model's temperature window), where the design names the frame.  Its
// modulus coefficient is the design's alpha, which wins over the material's.
void temperature(const Design& d, records::DesignRecord& r) {
    if (d.model != Model::physical || d.frame_material.empty() || d.material.empty()) return;
    physical::Thermal t = physical::thermal(physical::material(d.material), physical::material(d.frame_material));
    t.modulus_tc = d.alpha;
    records::WorkshopResults& w = r.workshop_part();
    // The readouts found it already, for the same travel.
    if (w.readouts && w.readouts->temperature &&
        w.readouts->temperature->travel_cm == units::mm_to_cm(w.temperature_travel_mm)) {
        w.temperature = w.readouts->temperature->window;
        return;
    }
    w.temperature = physical::temperature_window(r.final, t, units::mm_to_cm(w.temperature_travel_mm), d.instrument);
}

void strain_design(const Design& d, const workshop::ModelCalls& calls, records::DesignRecord& r) {
    workshop::DesignRequest q;
    q.mass_kp = *d.mass;
    q.period_s = *d.period;
    q.min_strain_margin = d.workshop.min_strain_margin;
    q.unknown = d.workshop.unknown;
    q.material = workshop_material(d);
    q.budget = d.budget;
    const workshop::StrainDesign sd = workshop::strain_design(d.s, q, calls);
    records::WorkshopResults& w = r.workshop_part();
    w.strain_design = sd;
    r.final = sd.suspension;
    r.evaluation = sd.evaluation;
    // An overstrained design is a result (with its mend); the others that
    // failed are the task's error.
    if (sd.outcome != workshop::DesignOutcome::converged && sd.outcome != workshop::DesignOutcome::overstrained)
        throw std::runtime_error(std::string("strain design ") + workshop::to_string(sd.outcome) + ": " + sd.message);
    w.readouts = workshop::readouts(r.final, q.material, calls);
}

void tune(const Design& d, const workshop::ModelCalls& calls, records::DesignRecord& r) {
    workshop::TuneRequest q;
    q.measured_period = *d.workshop.measured_period;
    q.target_period = d.workshop.target_period;
    q.knob = d.workshop.knob;
    q.centred = d.workshop.centred;
    records::WorkshopResults& w = r.workshop_part();
    try {
        w.tuning = workshop::tune(d.s, q, calls);
        w.as_built = workshop::as_built_errors(d.s, q.measured_period, q.centred, calls);
    } catch (const std::invalid_argument& e) {
        // The library's refusal (today: the boom turned from its centre on
        // the physical model with a hinge stiffness), said as such.
        r.workshop.reset();
        throw std::invalid_argument(std::string("the library refused the tuning: ") + e.what());
    }
    const workshop::Tuning& t = *w.tuning;
    if (t.outcome != workshop::TuneOutcome::tuned) {
        // The as-built errors of the other knobs may still explain it: kept.
        r.final = d.s;
        r.evaluation = evaluate(d.s, model_options(d));
        refuse((std::string("tuning by ") + workshop::to_string(t.knob) + " " + workshop::to_string(t.outcome)).c_str(),
               t.message);
    }
    r.final = t.suspension;
    r.evaluation = evaluate(r.final, model_options(d));
}

void optimize(const Design& d, const workshop::ModelCalls& calls, const TaskHooks& hooks, records::DesignRecord& r) {
    workshop::OptimizeRequest q;
    q.mass_kp = *d.mass;
    q.period_s = *d.period;
    q.min_strain_margin = d.workshop.min_strain_margin;
    q.min_clearance = d.workshop.min_clearance;
    q.material = workshop_material(d);
    q.unknown = d.workshop.unknown;
    for (const auto& [name, range] : d.workshop.bounds) q.bounds[name] = range;
    q.objective = d.workshop.objective;
    if (q.objective == workshop::Objective::yield && !d.workshop.tolerances.empty())
        q.custom = workshop::yield_objective(d.workshop.yield_request(), model_options(d));
    q.max_candidates = d.workshop.max_candidates;
    q.max_seconds = d.workshop.max_seconds;
    q.budget = d.budget;
    if (hooks.optimizing)
        q.progress = [&](const workshop::OptimizeProgress& p) {
            hooks.optimizing(d, p);
            return true;
        };
    const workshop::OptimizeResult o = workshop::optimize(d.s, q, calls);
    records::WorkshopResults& w = r.workshop_part();
    w.optimized = o;
    r.final = o.suspension;
    r.evaluation = o.best.evaluation;
    if (o.outcome == workshop::OptimizeOutcome::infeasible) refuse("no candidate meets every constraint", o.message);
    // The candidate's section is solved by the section laws after its period
    // search; where something does not scale with the spring's section (a
    // hinge's stiffness) the period moves with it.  Checked, not assumed.
    const std::optional<double> held = r.evaluation.period();
    if (!held || std::fabs(*held / *d.period - 1.0) > period_tolerance)
        throw std::runtime_error(
            "the optimiser's best candidate does not hold the period: " +
            (held ? shown(*held) + " s" : std::string("no period")) + " against the " + shown(*d.period) +
            " s asked (its section, solved for the weight after the period search, moved the period; a hinge "
            "stiffness does not scale with the spring's section)");
    w.readouts = workshop::readouts(r.final, q.material, calls);
}

void build_sheet(const Design& d, const workshop::ModelCalls& calls, records::DesignRecord& r) {
    workshop::SheetOptions o;
    o.screw_pitch_mm = d.workshop.screw_pitch_mm;
    o.tilt_lever_mm = d.workshop.tilt_lever_mm;
    o.clamp_grip_mm = d.workshop.clamp_grip_mm;
    o.material = workshop_material(d);
    o.title = d.name;
    workshop::BuildSheet b = workshop::build_sheet(working(d), o, calls);
    r.final = working(d);
    r.evaluation = b.readouts.evaluation;
    records::WorkshopResults& w = r.workshop_part();
    w.readouts = b.readouts;
    w.sheet_file = d.workshop.sheet;
    if (b.svg.empty())
        throw std::runtime_error("no build sheet: the design does not evaluate (" +
                                 std::string(r.evaluation.converged() ? "no period" : "a solve failed") + ")");
    w.sheet = std::move(b);
}

}  // namespace

namespace {

records::DesignRecord carry_out_near(const DesignPoint& point, const Evaluation* neighbour, const TaskHooks& hooks) {
    const Design& d = point.design;
    records::DesignRecord r = start_record(point);
    const ModelOptions m = model_options(d);
    SearchOptions search;
    search.budget = d.budget;
    search.shape = d.shape;
    search.model = m;
    try {
        switch (d.task) {
            case Task::evaluate:
                r.final = working(d);
                r.evaluation = neighbour ? evaluate_near(r.final, *neighbour, m) : evaluate(r.final, m);
                break;
            case Task::astatic:
                r.search = astatic_search(d.s, search);
                break;
            case Task::period:
                r.search = period_search(d.s, *d.period, search);
                break;
            case Task::mass:
                if (d.period) {
                    SearchOptions o = search;
                    o.shape = Shape::given;
                    r.design = design(d.s, *d.mass, *d.period, o);
                    r.final = r.design->design;
                    r.evaluation = r.design->evaluation;
                } else {
                    r.final = thickness_for_mass(d.s, *d.mass, m);
                    r.evaluation = evaluate(r.final, m);
                }
                break;
            case Task::sensitivities:
                r.final = working(d);
                r.sensitivities = sensitivities(r.final, 1.0, 1, m);  // the points already run on every thread
                r.evaluation = r.sensitivities->base;
                r.workshop_part().readouts =
                    workshop::readouts(r.final, *r.sensitivities, workshop_material(d), workshop::model_of(m));
                break;
            case Task::travel:
                r.final = working(d);
                r.evaluation = evaluate(r.final, m);
                try {
                    r.travel = travel(r.final, d.max_angle, d.points, 1, {}, m);
                } catch (const std::invalid_argument& e) {
                    throw std::invalid_argument(std::string("the library refused the travel: ") + e.what());
                }
                break;
            case Task::strain_design:
                strain_design(d, workshop::model_of(m), r);
                break;
            case Task::tune:
                tune(d, workshop::model_of(m), r);
                break;
            case Task::optimize:
                optimize(d, workshop::model_of(m), hooks, r);
                break;
            case Task::build_sheet:
                build_sheet(d, workshop::model_of(m), r);
                break;
            case Task::calibrate:
                calibrate_task(d, workshop::model_of(m), r);
                break;
            case Task::yield:
                yield_task(d, hooks, r);
                break;
        }
        if (r.search) {
            r.final = r.search->end;
            r.evaluation = r.search->final;
        }
        if (r.workshop && r.workshop->readouts) temperature(d, r);
    } catch (const std::exception& e) {
        // The figures of a task that could not be carried out are zeros, not
        // those of some step on the way; a workshop result keeps what it
        // found, which says how far the requirement is missed.
        r.search.reset();
        r.design.reset();
        r.sensitivities.reset();
        r.travel.reset();
        // A workshop result keeps what it found, which says how far the
        // requirement is missed.
        const bool kept = r.workshop && (r.workshop->strain_design || r.workshop->tuning || r.workshop->optimized ||
                                         r.workshop->calibration);
        if (r.workshop) {
            r.workshop->readouts.reset();
            r.workshop->sheet.reset();
            r.workshop->temperature.reset();
        }
        if (!kept) {
            r.workshop.reset();
            r.final = d.s;
            r.evaluation = Evaluation{};
        }
        r.error = e.what();
    }
    return r;
}

}  // namespace

records::DesignRecord carry_out(const DesignPoint& point, const TaskHooks& hooks) {
    return carry_out_near(point, nullptr, hooks);
}

records::DesignRecord carry_out(const DesignPoint& point, const Evaluation& neighbour, const TaskHooks& hooks) {
    return carry_out_near(point, &neighbour, hooks);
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
                                                 const std::function<void(std::size_t, std::size_t)>& progress,
                                                 const TaskHooks& hooks) {
    std::vector<records::DesignRecord> out;
    carry_out_each(
        file, jobs, [&](const records::DesignRecord& r) { out.push_back(r); }, progress, hooks);
    return out;
}

std::size_t points_per_run() { return warm_run; }

namespace {

// The pipeline's window in runs: the records it holds stay the pipeline's
// window of points.
std::size_t runs_window() { return std::max<std::size_t>(1, batch::Limits{}.window / points_per_run()); }

}  // namespace

std::size_t records_window() { return runs_window() * points_per_run(); }

std::size_t carry_out_each(const DesignFile& file, unsigned jobs,
                           const std::function<void(const records::DesignRecord&)>& take,
                           const std::function<void(std::size_t, std::size_t)>& progress, const TaskHooks& hooks) {
    std::size_t total = 0;
    for (const Design& d : file.designs) total += point_count(d);
    if (total == 0) return 0;
    // Each point is a pure function of its own values and of the points
    // before it in its run (a job: a run of consecutive points of one
    // design, the first solved from its own estimate and each after it
    // from the one before it, as in evaluate_all), made by the producer as
    // the window lets it, carried out on the workers and taken back in the
    // order of the file.
    struct Job {
        std::vector<DesignPoint> points;
        std::vector<records::DesignRecord> records;
    };
    std::size_t design = 0, next = 0, made = 0, taken = 0, most = 0;
    std::optional<PointsOf> points;
    std::mutex count;  // made on the producer's thread, taken on the caller's
    const std::size_t run = points_per_run();
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(batch::workers_for(jobs), total));
    batch::run_ordered<Job>(
        {workers, runs_window()},
        [&](Job& job) {
            while (!points || next == points->size()) {
                if (points) ++design;
                if (design == file.designs.size()) return false;
                points.emplace(file.designs[design]);
                next = 0;
            }
            job.points.clear();
            while (job.points.size() < run && next < points->size()) job.points.push_back((*points)[next++]);
            const std::lock_guard lock(count);
            made += job.points.size();
            most = std::max(most, made - taken);
            return true;
        },
        [&](Job& job) {  // carry_out catches what its task throws
            job.records.clear();
            for (const DesignPoint& p : job.points)
                job.records.push_back(job.records.empty() ? carry_out(p, hooks)
                                                          : carry_out(p, job.records.back().evaluation, hooks));
        },
        [&](Job& job) {
            for (records::DesignRecord& r : job.records) {
                take(r);
                r = {};
                std::size_t done = 0;
                {
                    const std::lock_guard lock(count);
                    done = ++taken;
                }
                if (progress) progress(done, total);
            }
            job.records.clear();
            job.points.clear();
        });
    return most;
}

}  // namespace quelvint::designs
