// The yield study: many builds of one design within the shop's tolerances,
// each read before tuning and tuned by the builder's knob within its range
// (tune()'s machinery, tune.cpp), and the share of each tolerance in the
// spread.  Build i draws from an engine of its own seeded by (seed, i), so
// the figures do not depend on the threads the builds run on.
#include "workshop/calls.hpp"

#include "batch/pipeline.hpp"

#include <quelvint/instrument_parameters.hpp>
#include <quelvint/units.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>

namespace quelvint::workshop {

using detail::num;

const char* to_string(Scatter s) { return name_in(names_of(s), s); }

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Where a tolerance's field lives: a row of one of the three tables.
struct Place {
    const SuspensionParameter* suspension = nullptr;
    const InstrumentParameter<physical::Instrument>* instrument = nullptr;
    const InstrumentParameter<physical::CrossedFlexure>* flexure = nullptr;
    std::string_view unit() const {
        return suspension ? suspension->unit : instrument ? instrument->row.unit : flexure->row.unit;
    }
};

bool is_load_estimate(const SuspensionParameter& p) { return p.group == "Load estimates"; }

std::string known_fields() {
    std::string k;
    for (const SuspensionParameter& p : suspension_parameters)
        if (!is_load_estimate(p)) k += (k.empty() ? "" : ", ") + std::string(p.name);
    for (const auto& p : instrument_parameters) k += ", " + std::string(p.row.name);
    for (const auto& p : flexure_parameters) k += ", " + std::string(flexure_field_prefix) + std::string(p.row.name);
    return k;
}

std::optional<Place> place_of(std::string_view name) {
    if (name.starts_with(flexure_field_prefix)) {
        const std::string_view rest = name.substr(flexure_field_prefix.size());
        for (const auto& p : flexure_parameters)
            if (p.row.name == rest) return Place{nullptr, nullptr, &p};
        return std::nullopt;
    }
    if (const SuspensionParameter* p = find_parameter(name)) {
        if (is_load_estimate(*p)) return std::nullopt;
        return Place{p, nullptr, nullptr};
    }
    for (const auto& p : instrument_parameters)
        if (p.row.name == name) return Place{nullptr, &p, nullptr};
    return std::nullopt;
}

Place place_or_throw(std::string_view name) {
    if (const std::optional<Place> p = place_of(name)) return *p;
    if (const SuspensionParameter* q = find_parameter(name))
        throw std::invalid_argument("yield study: " + std::string(q->name) +
                                    " is an estimate the solves start from, not a built field: it takes no tolerance");
    throw std::invalid_argument("yield study: no built field is named '" + std::string(name) +
                                "'; a tolerance is of one of " + known_fields());
}

double& ref(const Place& p, Suspension& s, physical::Instrument& in) {
    if (p.suspension) return p.suspension->ref(s);
    if (p.instrument) return p.instrument->row.ref(in);
    return p.flexure->row.ref(*in.flexure);
}

// The place of a field in the order of the tables: the suspension's, the
// instrument's, the flexure's.
std::size_t rank(const Place& p) {
    if (p.suspension) return static_cast<std::size_t>(p.suspension - suspension_parameters.data());
    if (p.instrument) return 100 + static_cast<std::size_t>(p.instrument - instrument_parameters.data());
    return 200 + static_cast<std::size_t>(p.flexure - flexure_parameters.data());
}

// The farthest a draw moves its field.
double reach(const FieldTolerance& t) { return t.scatter == Scatter::uniform ? t.size : normal_cut * t.size; }

// The top 53 bits of the engine as a double in [0, 1).
double uniform01(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1.0p-53; }

}  // namespace

void YieldRequest::validate() const {
    std::set<std::string_view> seen;
    for (const FieldTolerance& t : tolerances) {
        place_or_throw(t.field);
        if (!seen.insert(t.field).second)
            throw std::invalid_argument("yield study: the tolerance of " + t.field + " is given twice");
        if (!std::isfinite(t.size) || !(t.size > 0.0))
            throw std::invalid_argument(
                "yield study: the " + std::string(t.scatter == Scatter::uniform ? "half-width" : "sigma") +
                " of the tolerance of " + t.field + " must be finite and above 0, got " + num(t.size));
    }
    check(builds_range, builds);
    check(jobs_range, jobs);
    if (knob == Knob::trim)
        throw std::invalid_argument(
            "yield study: the trim weight cannot be the knob: every build is read and tuned with the boom trimmed to "
            "its centre");
    if (!std::isfinite(knob_range.lo) || !std::isfinite(knob_range.hi) || !(knob_range.lo < knob_range.hi))
        throw std::invalid_argument("yield study: the knob's range must be finite with lo < hi, got " +
                                    num(knob_range.lo) + " ... " + num(knob_range.hi));
    if (target_period && !(*target_period > 0.0 && *target_period <= longest_period))
        throw std::invalid_argument("yield study: the target period must be above 0 and at most " +
                                    num(longest_period) + " s, got " + num(*target_period));
}

std::vector<double> yield_deviations(const std::vector<FieldTolerance>& tolerances, std::uint64_t seed,
                                     std::uint64_t index) {
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32)};
    std::mt19937_64 g(seq);
    std::vector<double> out;
    out.reserve(tolerances.size());
    for (const FieldTolerance& t : tolerances) {
        if (t.scatter == Scatter::uniform) {
            const double u1 = uniform01(g);
            uniform01(g);
            out.push_back((2.0 * u1 - 1.0) * t.size);
            continue;
        }
        double z = 0.0;
        do {
            const double u1 = uniform01(g), u2 = uniform01(g);
            z = std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * std::numbers::pi * u2);
        } while (!(std::fabs(z) <= normal_cut));
        out.push_back(z * t.size);
    }
    return out;
}

void yield_build(Suspension& s, physical::Instrument& in, const std::vector<FieldTolerance>& tolerances,
                 const std::vector<double>& deviations) {
    for (std::size_t j = 0; j < tolerances.size() && j < deviations.size(); ++j)
        ref(place_or_throw(tolerances[j].field), s, in) += deviations[j];
}

Histogram histogram(const std::vector<double>& values, double lo, double hi, int bins) {
    Histogram h;
    h.lo = lo;
    h.hi = hi;
    h.counts.assign(static_cast<std::size_t>(std::max(bins, 1)), 0);
    const double n = static_cast<double>(h.counts.size());
    for (const double v : values) {
        if (!std::isfinite(v))
            ++h.missing;
        else if (v < lo)
            ++h.below;
        else if (v > hi)
            ++h.above;
        else
            ++h.counts[std::min(h.counts.size() - 1, static_cast<std::size_t>((v - lo) / (hi - lo) * n))];
    }
    return h;
}

Histogram histogram(const std::vector<double>& values, int bins) {
    std::vector<double> f;
    for (const double v : values)
        if (std::isfinite(v)) f.push_back(v);
    std::sort(f.begin(), f.end());
    double lo = 0.0, hi = 1.0;
    if (!f.empty()) {
        const auto at = [&](double q) { return f[static_cast<std::size_t>(q * static_cast<double>(f.size() - 1))]; };
        lo = at(0.01);
        hi = at(0.99);
        if (!(lo < hi)) {
            const double d = lo == 0.0 ? 1.0 : std::fabs(lo) / 100.0;
            lo -= d;
            hi += d;
        }
    }
    return histogram(values, lo, hi, bins);
}

YieldStudy yield_study(const Suspension& design, const YieldRequest& asked, const ModelOptions& model) {
    const auto started = std::chrono::steady_clock::now();
    asked.validate();
    model.validate();
    // The tolerances in the order of the tables, whatever the order given:
    // the same builds from every front end.
    YieldRequest request = asked;
    std::stable_sort(request.tolerances.begin(), request.tolerances.end(),
                     [](const FieldTolerance& a, const FieldTolerance& b) {
                         return rank(place_or_throw(a.field)) < rank(place_or_throw(b.field));
                     });
    const bool instrumented = takes_instrument(model.model);
    // Every field's rule holds wherever a draw can put it.
    std::vector<Place> places;
    bool moves_instrument = false;
    for (const FieldTolerance& t : request.tolerances) {
        const Place p = place_or_throw(t.field);
        if (!p.suspension) {
            if (!instrumented)
                throw std::invalid_argument("yield study: " + t.field + " is a part of the instrument, which the " +
                                            to_string(model.model) + " model has none of");
            if (p.flexure && !model.instrument.flexure)
                throw std::invalid_argument("yield study: " + t.field + ": the instrument has no crossed flexure");
            moves_instrument = true;
        }
        Suspension s = design;
        physical::Instrument in = model.instrument;
        const double v = ref(p, s, in), r = reach(t);
        const bool holds = p.suspension   ? p.suspension->admits(v - r) && p.suspension->admits(v + r)
                           : p.instrument ? p.instrument->within(v - r) && p.instrument->within(v + r)
                                          : p.flexure->within(v - r) && p.flexure->within(v + r);
        if (!holds)
            throw std::invalid_argument("yield study: a build of " + t.field + " = " + num(v) + " " +
                                        std::string(p.unit()) + " within +-" + num(r) +
                                        " lies outside what the field may be: tighten its tolerance");
        places.push_back(p);
    }

    YieldStudy st;
    st.tolerances = request.tolerances;
    st.knob = request.knob;
    st.knob_range = request.knob_range;
    st.seed = request.seed;
    const ModelCalls shared = model_of(model);
    detail::Calls c(shared);
    const Evaluation e0 = c.evaluate(design);
    const auto finish = [&] {
        st.evaluations += c.evaluations;
        st.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return st;
    };
    st.design_period = e0.period().value_or(nan);
    if (!e0.converged()) {
        st.message = "yield study: the design does not evaluate on the " + std::string(to_string(model.model)) +
                     " model: no builds made";
        return finish();
    }
    if (!request.target_period && !e0.period())
        throw std::invalid_argument("yield study: the design has no period: give the target period");
    st.target_period = request.target_period.value_or(st.design_period);
    const double fr2_t = 1.0 / (st.target_period * st.target_period);
    const Knob knob = request.knob;
    st.dfr2 = detail::knob_slope(c, design, knob);

    // Each tolerance's first-order part of the spread, by the central
    // difference of fr2 over its size at the design.
    double total = 0.0;
    for (std::size_t j = 0; j < places.size(); ++j) {
        const FieldTolerance& t = request.tolerances[j];
        double fr2[2] = {nan, nan};
        for (int side = 0; side < 2; ++side) {
            Suspension s = design;
            ModelOptions m = model;
            ref(places[j], s, m.instrument) += side == 0 ? t.size : -t.size;
            const Evaluation e = moves_instrument && !places[j].suspension ? evaluate(s, m) : c.evaluate(s);
            if (moves_instrument && !places[j].suspension) ++st.evaluations;
            if (e.converged()) fr2[side] = e.fr2;
        }
        YieldShare sh;
        sh.field = t.field;
        sh.unit = std::string(places[j].unit());
        sh.dfr2 = (fr2[0] - fr2[1]) / (t.size + t.size);
        const double var = t.scatter == Scatter::uniform ? t.size * t.size / 3.0 : t.size * t.size;
        sh.share = std::isfinite(sh.dfr2) ? sh.dfr2 * sh.dfr2 * var : 0.0;
        total += sh.share;
        sh.setting = -sh.dfr2 * t.size / st.dfr2;
        // dT = -T^3 / 2 dfr2
        sh.period_change = -std::pow(st.design_period, 3) / 2.0 * sh.dfr2 * t.size;
        st.shares.push_back(sh);
    }
    for (YieldShare& sh : st.shares) sh.share = total > 0.0 ? sh.share / total : 0.0;
    std::stable_sort(st.shares.begin(), st.shares.end(),
                     [](const YieldShare& a, const YieldShare& b) { return a.share > b.share; });

    const std::size_t n = static_cast<std::size_t>(request.builds);
    st.deviations.resize(n);
    st.periods.assign(n, nan);
    st.fr2.assign(n, nan);
    st.status.assign(n, EvalStatus::converged);
    st.settings.assign(n, nan);
    st.retrims_g.assign(n, nan);
    const Range range = request.knob_range;
    const double width = range.hi - range.lo;

    struct Job {
        std::size_t index = 0;
        std::vector<double> deviations;
        Evaluation e;
        double setting = nan;
        double retrim_g = nan;
        long long evaluations = 0;
    };
    struct Stop {};
    std::size_t next = 0, done = 0;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(batch::workers_for(request.jobs), n));
    try {
        batch::run_ordered<Job>(
            {workers, batch::Limits{}.window},
            [&](Job& job) {
                if (next == n) return false;
                job.index = next++;
                return true;
            },
            [&](Job& job) {
                job.deviations = yield_deviations(request.tolerances, request.seed, job.index);
                Suspension s = design;
                ModelOptions m = model;
                for (std::size_t j = 0; j < places.size(); ++j) ref(places[j], s, m.instrument) += job.deviations[j];
                const ModelCalls own = moves_instrument ? model_of(m) : ModelCalls{};
                detail::Calls b(moves_instrument ? own : shared);
                job.e = b.evaluate(s);
                if (job.e.converged()) {
                    const double linear = (fr2_t - job.e.fr2) / st.dfr2;
                    if (std::isfinite(linear) && linear >= range.lo - width && linear <= range.hi + width) {
                        const detail::CentredTurn turn = detail::centred_turn(b, s, knob, job.e.fr2, linear, fr2_t);
                        if (turn.found && turn.change >= range.lo && turn.change <= range.hi) {
                            job.setting = turn.change;
                            job.retrim_g = units::kp_to_g(turn.at.weight_kp - e0.mass);
                        }
                    }
                }
                job.evaluations = b.evaluations;
            },
            [&](Job& job) {
                const std::size_t i = job.index;
                st.deviations[i] = std::move(job.deviations);
                st.status[i] = job.e.status;
                if (job.e.converged()) st.fr2[i] = job.e.fr2;
                st.periods[i] = job.e.period().value_or(nan);
                st.settings[i] = job.setting;
                st.retrims_g[i] = job.retrim_g;
                st.evaluations += job.evaluations;
                ++done;
                if (request.progress) {
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    if (!request.progress(YieldProgress{done, n, seconds})) throw Stop{};
                }
            });
    } catch (const Stop&) {
        st.stopped = true;
    }
    st.builds_done = done;
    for (auto* v : {&st.periods, &st.fr2, &st.settings, &st.retrims_g}) v->resize(done);
    st.status.resize(done);
    st.deviations.resize(done);
    std::size_t unstable = 0, failed = 0, tunable = 0;
    for (std::size_t i = 0; i < done; ++i) {
        if (st.status[i] != EvalStatus::converged)
            ++failed;
        else if (!(st.fr2[i] > 0.0))
            ++unstable;
        if (std::isfinite(st.settings[i])) ++tunable;
    }
    st.period_histogram = histogram(st.periods);
    st.setting_histogram = histogram(st.settings, range.lo, range.hi);
    if (done > 0) {
        const double d = static_cast<double>(done);
        st.fraction_unstable = static_cast<double>(unstable) / d;
        st.fraction_failed = static_cast<double>(failed) / d;
        st.fraction_tunable = static_cast<double>(tunable) / d;
    }
    return finish();
}

std::function<double(const Candidate&)> yield_objective(const YieldRequest& request, const ModelOptions& model) {
    request.validate();
    return [request, model](const Candidate& k) {
        const YieldStudy y = yield_study(k.suspension, request, model);
        if (y.stopped) throw std::runtime_error("the yield study of a candidate was stopped by its progress");
        return y.fraction_tunable;
    };
}

}  // namespace quelvint::workshop
