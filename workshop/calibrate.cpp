// Calibration of a built instrument from several bench readings: the
// as-built instrument fitted to them by least squares (Levenberg-Marquardt,
// Eigen's port of MINPACK's lmder), then the setting that brings it to the
// target, found by tune() and checked by re-evaluation.
#include "quelvint/parameters.hpp"
#include "quelvint/units.hpp"
#include "workshop/calls.hpp"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quelvint::workshop {

using detail::num;

const char* to_string(CalibrationOutcome o) { return name_in(names_of(o), o); }

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// The residual of a reading whose evaluation gave up: far beyond any fit,
// so that the step that led there is refused.
constexpr double failed_residual = 1e6;

bool positive(double v) { return v > 0.0 && std::isfinite(v); }

// An unknown of the fit: the knob's offset (field: the knob's) or a built
// error of a field, in units of `scale` (its building tolerance).
struct Unknown_ {
    std::string name;
    const SuspensionParameter* field = nullptr;
    double scale = 1.0;  // the field's unit per unit of the fit
    double step = 0.0;   // the central difference's, in the fit's units
};

class Fit {
public:
    Fit(detail::Calls& calls, const Suspension& design, const CalibrationRequest& request, double fr2_target,
        double design_mass, std::vector<Unknown_> terms)
        : c_(calls),
          design_(design),
          request_(request),
          knob_(*find_parameter(to_string(request.knob))),
          fr2_target_(fr2_target),
          design_mass_(design_mass),
          unknowns_(std::move(terms)) {
        for (const BenchReading& r : request_.readings) values_ += r.retrim_g ? 2 : 1;
    }

    int inputs() const { return static_cast<int>(unknowns_.size()); }
    int values() const { return values_; }

    // The instrument at a setting of the knob with the unknowns x.
    Suspension at(double setting, const Eigen::VectorXd& x) const {
        Suspension s = design_;
        knob_.ref(s) = setting;
        for (std::size_t j = 0; j < unknowns_.size(); ++j) {
            const Unknown_& u = unknowns_[j];
            u.field->ref(s) += x[static_cast<Eigen::Index>(j)] * u.scale;
        }
        return s;
    }

    // The weighted residuals, each in the precision of its reading; the
    // evaluations at each reading into `at` when given.
    void residuals(const Eigen::VectorXd& x, Eigen::VectorXd& f, std::vector<Evaluation>* at = nullptr) const {
        Eigen::Index i = 0;
        for (const BenchReading& r : request_.readings) {
            const Evaluation e = c_.evaluate(at_reading(r, x));
            if (at) at->push_back(e);
            const bool ok = e.converged() && std::isfinite(e.fr2) && std::isfinite(e.mass);
            if (r.period) {
                const double fr2 = 1.0 / (*r.period * *r.period);
                f[i++] = ok ? (e.fr2 - fr2) / (2.0 * request_.period_precision * fr2) : failed_residual;
            } else {
                // No period: the model must be unstable there, fr2 <= 0.
                f[i++] = ok ? std::max(0.0, e.fr2) / (2.0 * request_.period_precision * fr2_target_) : failed_residual;
            }
            if (r.retrim_g)
                f[i++] = ok ? (units::kp_to_g(e.mass - design_mass_) - *r.retrim_g) / request_.retrim_precision_g
                            : failed_residual;
        }
    }

    // Central differences of the residuals with the sensitivities' steps.
    void jacobian(const Eigen::VectorXd& x, Eigen::MatrixXd& J) const {
        J.resize(values_, inputs());
        Eigen::VectorXd up(values_), down(values_);
        for (Eigen::Index j = 0; j < inputs(); ++j) {
            const double h = unknowns_[static_cast<std::size_t>(j)].step;
            Eigen::VectorXd xp = x, xm = x;
            xp[j] += h;
            xm[j] -= h;
            residuals(xp, up);
            residuals(xm, down);
            J.col(j) = (up - down) / (h + h);
        }
    }

    const std::vector<Unknown_>& unknowns() const { return unknowns_; }

    // The setting as the instrument sees it: with the offset, the knob's
    // field is setting + offset (at() adds it as one of the unknowns).
    Suspension at_reading(const BenchReading& r, const Eigen::VectorXd& x) const { return at(r.setting, x); }

private:
    detail::Calls& c_;
    const Suspension& design_;
    const CalibrationRequest& request_;
    const SuspensionParameter& knob_;
    double fr2_target_;
    double design_mass_;
    std::vector<Unknown_> unknowns_;
    int values_ = 0;
};

// The functor Eigen's Levenberg-Marquardt takes.
struct Functor {
    const Fit& fit;
    int inputs() const { return fit.inputs(); }
    int values() const { return fit.values(); }
    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
        fit.residuals(x, f);
        return 0;
    }
    int df(const Eigen::VectorXd& x, Eigen::MatrixXd& J) const {
        fit.jacobian(x, J);
        return 0;
    }
};

}  // namespace

namespace {

// The first thing the request breaks, and the member it is about; an empty
// message when it breaks nothing.
std::pair<std::string, std::string> fault_of(const CalibrationRequest& q) {
    const std::vector<BenchReading>& readings = q.readings;
    const std::vector<std::string>& unknowns = q.unknowns;
    const Knob knob = q.knob;
    const std::string k = to_string(knob);
    const SuspensionParameter* knob_field = find_parameter(k);
    if (knob == Knob::trim || !knob_field)
        return {"calibrate: the knob must be a field of the suspension (ax, xu, yu, xo, yo, mass_arm), not " + k,
                "knob"};
    if (!period_precision_range.contains(q.period_precision))
        return {"calibrate: " + quelvint::refusal(period_precision_range, q.period_precision), "period_precision"};
    if (!positive(q.retrim_precision_g))
        return {"calibrate: the precision of a re-trim must be a positive weight in g", "retrim_precision_g"};
    if (q.target_period && !tune_period_range.contains(*q.target_period))
        return {"calibrate: " + quelvint::refusal(tune_period_range, *q.target_period, "target_period"),
                "target_period"};
    if (unknowns.size() > max_calibration_unknowns)
        return {"calibrate: at most " + std::to_string(max_calibration_unknowns) + " unknowns, not " +
                    std::to_string(unknowns.size()),
                "unknowns"};
    for (std::size_t i = 0; i < unknowns.size(); ++i) {
        const std::string& u = unknowns[i];
        if (std::find(unknowns.begin(), unknowns.begin() + static_cast<std::ptrdiff_t>(i), u) !=
            unknowns.begin() + static_cast<std::ptrdiff_t>(i))
            return {"calibrate: the unknown \"" + u + "\" is named twice", "unknowns"};
        if (u == knob_offset) continue;
        const SuspensionParameter* p = find_parameter(u);
        if (!p || p->sensitivity < 0)
            return {"calibrate: an unknown is \"" + std::string(knob_offset) +
                        "\" or a field of the suspension with a building tolerance (xu, yu, wu, xo, yo, wo, fl, ax, "
                        "fk, th, em, mass_arm), not \"" +
                        u + "\"",
                    "unknowns"};
        if (p == knob_field)
            return {"calibrate: a built error of the knob's own field " + k + " is its offset: name \"" +
                        std::string(knob_offset) + "\"",
                    "unknowns"};
    }
    std::size_t observations = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const BenchReading& r = readings[i];
        const std::string which = "calibrate: reading " + std::to_string(i + 1) + ": ";
        if (!std::isfinite(r.setting)) return {which + "the setting must be a finite number", "readings"};
        if (r.period && !tune_period_range.contains(*r.period))
            return {which + quelvint::refusal(tune_period_range, *r.period, "period") + " (a longer one is no period)",
                    "readings"};
        if (r.retrim_g && !std::isfinite(*r.retrim_g))
            return {which + "the re-trim must be a finite weight", "readings"};
        observations += (r.period ? 1 : 0) + (r.retrim_g ? 1 : 0);
    }
    const std::size_t n = unknowns.empty() ? 1 : unknowns.size();
    if (observations < n)
        return {"calibrate: " + std::to_string(n) + (n == 1 ? " unknown needs" : " unknowns need") + " at least " +
                    std::to_string(n) + (n == 1 ? " reading" : " readings") + " of a period or a re-trim; " +
                    std::to_string(observations) + " given" +
                    (readings.size() > observations ? " (a reading of no period only bounds the fit)" : ""),
                "readings"};
    return {};
}

}  // namespace

std::string CalibrationRequest::refusal() const { return fault_of(*this).first; }

void validate(const CalibrationRequest& request) {
    auto [message, field] = fault_of(request);
    if (!message.empty()) throw Refusal(message, field);
}

Calibration calibrate(const Suspension& design, const CalibrationRequest& request, const ModelCalls& model) {
    Calibration cal;
    cal.knob = request.knob;
    cal.suspension = design;
    detail::Calls c(model);
    auto finish = [&](CalibrationOutcome o, std::string message) {
        cal.outcome = o;
        if (!message.empty()) cal.message = message.rfind("calibrate: ", 0) == 0 ? message : "calibrate: " + message;
        cal.evaluations = static_cast<int>(c.evaluations);
        return cal;
    };
    validate(request);

    // The design's tolerances scale the unknowns, and its weight is the one
    // the re-trims are counted from.
    const Sensitivities sens = c.sensitivities(design);
    const Evaluation& base = sens.base;
    if (!base.converged()) return finish(CalibrationOutcome::bad_request, "the design does not evaluate");
    if (!request.target_period && !base.period())
        return finish(CalibrationOutcome::bad_request, "the design has no period: name the target period");
    cal.target_period = request.target_period.value_or(base.period().value_or(0.0));
    const double fr2_target = 1.0 / (cal.target_period * cal.target_period);

    const std::string knob_name = to_string(request.knob);
    const SuspensionParameter& knob_field = *find_parameter(knob_name);
    std::vector<std::string> names = request.unknowns;
    if (names.empty()) names.push_back(std::string(knob_offset));
    std::vector<Unknown_> fitted;
    for (const std::string& name : names) {
        Unknown_ u;
        u.name = name;
        u.field = name == knob_offset ? &knob_field : find_parameter(name);
        // The sensitivities' own step and tolerance.
        const Sensitivity* d = sens.find(u.field->name);
        const double step = d->step;
        u.scale =
            d && d->tolerance && std::isfinite(*d->tolerance) && *d->tolerance > 0.0 ? *d->tolerance : 1000.0 * step;
        u.step = step / u.scale;
        fitted.push_back(u);
    }

    const Fit fit(c, design, request, fr2_target, base.mass, fitted);
    const std::vector<Unknown_>& terms = fit.unknowns();
    Functor functor{fit};
    Eigen::LevenbergMarquardt<Functor> lm(functor);
    lm.parameters.maxfev = 200;
    lm.parameters.xtol = 1e-9;
    // The first step may be long: the offset is often tens of tolerances, and
    // fr2 is nearly linear in it (the step bound is this times the scaled x).
    lm.parameters.factor = 1e5;
    lm.parameters.ftol = 1e-10;
    // From the design: every unknown 0.
    Eigen::VectorXd x = Eigen::VectorXd::Zero(fit.inputs());
    // At most max_iterations steps: where the readings cannot tell two
    // unknowns apart the fit creeps along the combination they leave free,
    // reducing nothing (the conditioning below says so).
    constexpr int max_iterations = 40;
    if (lm.minimizeInit(x) != Eigen::LevenbergMarquardtSpace::ImproperInputParameters)
        while (lm.minimizeOneStep(x) == Eigen::LevenbergMarquardtSpace::Running && lm.iter <= max_iterations) {
        }
    cal.iterations = static_cast<int>(lm.iter);

    // The residuals and the Jacobian at the fit.
    std::vector<Evaluation> at;
    Eigen::VectorXd f(fit.values());
    fit.residuals(x, f, &at);
    Eigen::MatrixXd J;
    fit.jacobian(x, J);
    const Eigen::Index m = fit.values(), n = fit.inputs();

    double chi2 = 0.0, worst = 0.0;
    std::size_t worst_reading = 0;
    bool worst_retrim = false;
    {
        Eigen::Index i = 0;
        for (std::size_t k = 0; k < request.readings.size(); ++k) {
            const BenchReading& r = request.readings[k];
            const Evaluation& e = at[k];
            CalibrationResidual res;
            res.setting = r.setting;
            res.measured = r.period;
            res.fitted = e.converged() ? e.period() : std::nullopt;
            res.sigmas = f[i];
            res.residual = r.period && res.fitted ? *res.fitted - *r.period : 0.0;
            if (r.period && !res.fitted) res.residual = std::numeric_limits<double>::quiet_NaN();
            if (std::fabs(f[i]) > std::fabs(worst)) worst = f[i], worst_reading = k, worst_retrim = false;
            chi2 += f[i] * f[i];
            ++i;
            res.fitted_retrim_g = units::kp_to_g(e.mass - base.mass);
            if (r.retrim_g) {
                res.retrim_g = r.retrim_g;
                if (std::fabs(f[i]) > std::fabs(worst)) worst = f[i], worst_reading = k, worst_retrim = true;
                chi2 += f[i] * f[i];
                ++i;
            }
            cal.residuals.push_back(res);
        }
    }
    cal.rms_sigmas = std::sqrt(chi2 / static_cast<double>(m));

    // The fit's covariance, each unknown in its tolerances: the readings'
    // precision, or their scatter about the fit where that is larger.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(J, Eigen::ComputeThinV);
    const Eigen::VectorXd sv = svd.singularValues();
    const Eigen::MatrixXd V = svd.matrixV();
    cal.condition = sv[n - 1] > 0.0 ? sv[0] / sv[n - 1] : inf;
    const double scatter = m > n ? std::max(1.0, chi2 / static_cast<double>(m - n)) : 1.0;
    auto covariance_along = [&](const Eigen::VectorXd& g) {
        double var = 0.0;
        for (Eigen::Index k = 0; k < n; ++k) {
            const double along = g.dot(V.col(k));
            if (along == 0.0) continue;
            if (!(sv[k] > 1e-12 * sv[0])) return inf;
            var += along * along / (sv[k] * sv[k]);
        }
        return std::sqrt(var * scatter);
    };
    for (Eigen::Index j = 0; j < n; ++j) {
        const Unknown_& u = terms[static_cast<std::size_t>(j)];
        FittedUnknown fu;
        fu.name = u.name;
        fu.unit = workshop_unit_of(u.field->unit).unit;
        fu.value = x[j] * u.scale;
        fu.uncertainty = covariance_along(Eigen::VectorXd::Unit(n, j)) * u.scale;
        cal.unknowns.push_back(fu);
    }
    // The combination least determined: the unknowns that weigh most in it.
    if (n > 1 && !(sv[n - 1] * sv[n - 1] >= 1.0 / scatter)) {
        cal.separable = false;
        const Eigen::VectorXd v = V.col(n - 1);
        Eigen::Index a = 0, b = 1;
        for (Eigen::Index k = 0; k < n; ++k)
            if (std::fabs(v[k]) > std::fabs(v[a])) a = k;
        b = a == 0 ? 1 : 0;
        for (Eigen::Index k = 0; k < n; ++k)
            if (k != a && std::fabs(v[k]) > std::fabs(v[b])) b = k;
        auto named = [&](Eigen::Index k) {
            const std::string& nm = terms[static_cast<std::size_t>(k)].name;
            return nm == knob_offset ? "the knob's offset" : nm;
        };
        cal.message = "the readings cannot tell " + named(a) + " from " + named(b) + " apart: a combination of them " +
                      "is uncertain by " + num(1.0 / sv[n - 1] * std::sqrt(scatter), 3) +
                      " building tolerances (condition " + num(cal.condition, 3) +
                      "); read the period at settings further apart, or name fewer unknowns";
    }

    // An explanation of the readings: every reading within unexplained_sigmas,
    // every built error within far_tolerances of its tolerance.
    const bool missed = std::fabs(worst) > unexplained_sigmas;
    if (missed) {
        const BenchReading& r = request.readings[worst_reading];
        const CalibrationResidual& res = cal.residuals[worst_reading];
        const WorkshopUnit u = workshop_unit(request.knob);
        const std::string where =
            "the reading at " + num(r.setting * u.factor, 6) + " " + std::string(u.unit) + " of " + knob_name;
        std::string how;
        if (worst_retrim)
            how = where + " by " + num(res.fitted_retrim_g - *r.retrim_g, 3) + " g of its re-trim";
        else if (!r.period)
            how = where + ", which has no period: the fitted instrument swings there" +
                  (res.fitted ? " with a period of " + num(*res.fitted, 5) + " s" : "");
        else if (!res.fitted)
            how = where + " of " + num(*r.period, 6) + " s: the fitted instrument has no period there";
        else
            how = where + " by " + num(100.0 * std::fabs(*res.fitted / *r.period - 1.0), 3) + " % of its period (" +
                  num(*res.fitted, 6) + " s fitted, " + num(*r.period, 6) + " s read)";
        return finish(
            CalibrationOutcome::unexplained,
            "no instrument near the design explains the readings: the best fit of " +
                [&] {
                    std::string all;
                    for (std::size_t j = 0; j < names.size(); ++j)
                        all += (j == 0                  ? ""
                                : j + 1 == names.size() ? " and "
                                                        : ", ") +
                               (names[j] == knob_offset ? std::string("the knob's offset") : names[j]);
                    return all;
                }() +
                " misses " + how + ", " + num(std::fabs(worst), 3) + " times its precision");
    }
    for (const Unknown_& u : terms) {
        if (u.name == knob_offset) continue;
        const double value = cal.unknowns[static_cast<std::size_t>(&u - terms.data())].value;
        if (std::fabs(value) > far_tolerances * u.scale) {
            const WorkshopUnit wu = workshop_unit_of(u.field->unit);
            return finish(CalibrationOutcome::unexplained,
                          "no instrument near the design explains the readings: they would need " + u.name +
                              " off by " + num(value * wu.factor, 4) + " " + std::string(wu.unit) + ", " +
                              num(std::fabs(value) / u.scale, 3) + " times its building tolerance");
        }
    }

    // The setting: tune() the fitted instrument from the reading nearest the
    // target (the design's setting where none has a period).
    double from = knob_field.ref(design);
    {
        double best = inf;
        for (std::size_t k = 0; k < at.size(); ++k)
            if (at[k].converged() && at[k].period() && std::fabs(at[k].fr2 - fr2_target) < best) {
                best = std::fabs(at[k].fr2 - fr2_target);
                from = request.readings[k].setting;
            }
    }
    const Suspension built = fit.at(from, x);
    const Evaluation built_e = c.evaluate(built);
    if (!built_e.converged() || !built_e.period())
        return finish(CalibrationOutcome::unreachable,
                      "the fitted instrument has no period at " + knob_name + " " + num(from) + " to tune from");
    TuneRequest tr;
    tr.measured_period = *built_e.period();
    tr.target_period = cal.target_period;
    tr.knob = request.knob;
    tr.centred = true;
    const Tuning t = tune(built, tr, model);
    c.evaluations += t.evaluations;
    if (!t.succeeded()) return finish(CalibrationOutcome::unreachable, t.message);
    // The setting as the knob's scale reads it: the fitted field less the offset.
    cal.setting = from + t.correction;
    cal.suspension = t.suspension;
    cal.check = t.check;
    cal.retrim_g = units::kp_to_g(t.check.weight_kp - base.mass);

    // Its uncertainty: d setting / d unknown = -(d fr2/d unknown)/(d fr2/d knob)
    // at the tuned instrument.
    auto dfr2 = [&](const SuspensionParameter& p) {
        const double h = sens.find(p.name)->step;
        Suspension up = cal.suspension, down = cal.suspension;
        p.ref(up) += h;
        p.ref(down) -= h;
        const Evaluation eu = c.evaluate(up), ed = c.evaluate(down);
        return (eu.fr2 - ed.fr2) / (h + h);
    };
    const double dk = dfr2(knob_field);
    Eigen::VectorXd g(n);
    for (Eigen::Index j = 0; j < n; ++j) {
        const Unknown_& u = terms[static_cast<std::size_t>(j)];
        g[j] = (u.name == knob_offset ? -1.0 : -dfr2(*u.field) / dk) * u.scale;
    }
    cal.setting_uncertainty = covariance_along(g);
    return finish(CalibrationOutcome::calibrated, cal.message);
}

std::vector<CalibrationPoint> calibration_curve(const Suspension& design, const Calibration& c, double low, double high,
                                                int points, const ModelCalls& model) {
    check(calibration_curve_points_range, points);
    if (!std::isfinite(low) || !std::isfinite(high))
        throw std::invalid_argument("calibration_curve: the settings " + num(low) + " to " + num(high) +
                                    " must be finite");
    const SuspensionParameter& knob = *find_parameter(to_string(c.knob));
    detail::Calls calls(model);
    std::vector<CalibrationPoint> out;
    for (int i = 0; i < points; ++i) {
        CalibrationPoint p;
        p.setting = low + (high - low) * i / (points - 1);
        Suspension s = design;
        knob.ref(s) = p.setting;
        for (const FittedUnknown& u : c.unknowns)
            (u.name == knob_offset ? knob : *find_parameter(u.name)).ref(s) += u.value;
        const Evaluation e = calls.evaluate(s);
        p.fr2 = e.converged() ? e.fr2 : std::numeric_limits<double>::quiet_NaN();
        p.period = e.converged() ? e.period() : std::nullopt;
        out.push_back(p);
    }
    return out;
}

}  // namespace quelvint::workshop
