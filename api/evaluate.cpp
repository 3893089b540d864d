#include "api/detail.hpp"
#include "quelvint/units.hpp"

#include <cmath>

namespace quelvint {

// The public constants must equal the model's own; a change to just one side stops the build here.
static_assert(strain_reciprocal == model::strn);
static_assert(gravity == 981.0);
static_assert(search_budget == model::nsrch);

namespace detail {

// The initialiser is positional, so its order must follow SpringInput's members. mass_arm has no
// place there, which is why to_suspension takes it separately.
SpringInput to_input(const Suspension& s, int iopt) {
    return {iopt, s.xu, s.yu, s.wu, s.xo, s.yo, s.wo, s.fl, s.ax, s.fk, s.wi, s.th, s.em, s.xki, s.yki, s.di};
}

Suspension to_suspension(const SpringInput& in, double mass_arm) {
    return {in.xu, in.yu, in.wu, in.xo, in.yo,  in.wo,  in.fl, in.ax,
            in.fk, in.wi, in.th, in.em, in.xki, in.yki, in.di, mass_arm};
}

Evaluation make_evaluation(const Spring& sp, const SpringInput& in, const FrqResult& r, long long calls) {
    Evaluation e;
    if (!r.converged()) {
        e.status = EvalStatus::solve_failed;
        e.failed_index = r.failed;
        // Index 2 is the undeflected position: index 0 gives 2 * dphi, index 4 gives -2 * dphi.
        e.failed_angle = model::dphi * (2 - r.failed);
    }
    e.fr2 = r.fr2;
    e.nlin1 = r.nlin1;
    e.nlin2 = r.nlin2;
    e.xo = in.xo;
    e.yo = in.yo;
    e.wo = in.wo;
    e.ax = in.ax;
    e.xfrc = r.frc[0];
    e.yfrc = r.frc[1];
    e.torq = r.frc[2];
    e.rmax = r.rmax;
    e.rmin = r.rmin;
    e.rlim = sp.rlim;
    e.mass = r.mass;
    e.mass_energy = r.mass_energy;
    // The weight with the thickness at which rmin would just reach the
    // strain limit: the stiffness goes with the cube of the thickness.
    const double t = r.rmin / sp.rlim;
    // With rmin at twice rlim, t is 2 and masslim comes out as 8 times mass_energy.
    e.masslim = r.mass_energy * ((t * t) * t);
    e.blf_calls = calls;
    for (std::size_t j = 0; j < 5; ++j) e.loads[j] = {r.solved[j][0], r.solved[j][1], r.solved[j][2]};
    return e;
}

Evaluation evaluate_from(const Spring& sp, const SpringInput& in, Vec3& load, double arm) {
    long long calls = 0;
    const FrqResult r = final_evaluation(sp, in, load, arm, calls, nullptr);
    return make_evaluation(sp, in, r, calls);
}

bool solve_at(const Spring& sp, const SpringInput& in, double angle, Vec3& load, std::vector<Point>* line,
              long long& calls) {
    const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
    const Clamp turned = ROT(in.xo, in.yo, units::degrees_to_tens(in.wo), angle, ro);
    const double wus = units::degrees_to_tens(in.wu);
    KfitContext ctx;
    BlfEnd last;
    const KfitOutcome outcome = KFIT(sp, ctx, wus, load, {turned.x - in.xu, turned.y - in.yu, turned.w}, last);
    calls += ctx.total;
    if (outcome != KfitOutcome::converged) return false;
    if (line) {
        line->clear();
        BLF_with(sp, wus, load[0], load[1], load[2], [&](double x, double y) {
            line->push_back({in.xu + x, in.yu + y});
        });
    }
    return true;
}

}  // namespace detail

const char* to_string(EvalStatus s) {
    switch (s) {
        case EvalStatus::converged:
            return "converged";
        case EvalStatus::solve_failed:
            return "solve_failed";
    }
    return "?";
}

std::optional<double> Evaluation::period() const {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(fr2 > 0.0)) return std::nullopt;
    return 1.0 / std::sqrt(fr2);
}

std::optional<double> Evaluation::drift_per_kelvin(double alpha) const {
    // Without a restoring force there is no position for the mass to move
    // to: the drift exists only where the period does.
    if (!(fr2 > 0.0)) return std::nullopt;
    // The weight pulls along the mass's path with g*cos(ax): that is what
    // the modulus change takes from or adds to, and what fr2 restores.
    const double twopi = model::pi4 * 8.0;
    // As 1/fr2 is the period squared, doubling the period quadruples the drift. With alpha 1e-4,
    // ax 0 and a 20 s period: 0.0981 * 400 / 39.48, about 0.99 cm.
    return ((alpha * gravity) * std::cos(ax * model::rad)) / ((twopi * twopi) * fr2);
}

double Evaluation::mass_trim_per_kelvin(double alpha) const { return mass * alpha; }

Evaluation evaluate(const Suspension& s) {
    const SpringInput in = detail::to_input(s);
    const Spring sp = make_spring(in);
    Vec3 load = scaled_estimate(sp, in);
    return detail::evaluate_from(sp, in, load, s.mass_arm);
}

Suspension circular_arc(const Suspension& s) {
    const SpringInput in = detail::to_input(s);
    return detail::to_suspension(arc_setup(make_spring(in), in), s.mass_arm);
}

std::vector<Point> bending_line(const Suspension& s, const Evaluation& e, int angle_index) {
    std::vector<Point> pts;
    if (angle_index < 0 || angle_index > 4) return pts;
    if (!e.converged() && angle_index >= e.failed_index) return pts;
    const SpringInput in = detail::to_input(s);
    const Spring sp = make_spring(in);
    const ScaledLoad& l = e.loads[static_cast<std::size_t>(angle_index)];
    pts.reserve(model::nseg + 2);
    BLF_with(sp, units::degrees_to_tens(in.wu), l.xk, l.yk, l.d, [&](double x, double y) {
        pts.push_back({in.xu + x, in.yu + y});
    });
    return pts;
}

// Gives an empty vector when the solve fails.
std::vector<Point> bending_line(const Suspension& s, double boom_angle) {
    const SpringInput in = detail::to_input(s);
    const Spring sp = make_spring(in);
    Vec3 load = scaled_estimate(sp, in);
    std::vector<Point> pts;
    long long calls = 0;
    detail::solve_at(sp, in, boom_angle, load, &pts, calls);
    return pts;
}

}  // namespace quelvint
