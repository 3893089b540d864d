#include "physical/plate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace quelvint::physical::detail {

double anticlastic_share(double x) {
    x = std::fabs(x);
    if (x < 0.3) {
        // The series of both (the closed form cancels to 1e-16/x^2).
        const double x4 = x * x * x * x;
        return (1.0 + x4 / 360.0 + x4 * x4 / 1814400.0) / (1.0 + x4 / 120.0 + x4 * x4 / 362880.0);
    }
    if (x > 40.0) {
        // cosh and sinh equal to the last bit; cos and sin below it.
        return 2.0 / x;
    }
    return 2.0 / x * (std::cosh(x) - std::cos(x)) / (std::sinh(x) + std::sin(x));
}

double anticlastic_argument(double searle, double nu) {
    return std::pow(3.0 * (1.0 - nu * nu), 0.25) * std::sqrt(std::fabs(searle));
}

double plate_factor(double searle, double nu) {
    return (1.0 - nu * nu * anticlastic_share(anticlastic_argument(searle, nu))) / (1.0 - nu * nu);
}

MemberModulus line_modulus(const Model& m, const std::array<double, 3>& load, double width, double nu,
                           const elastica::Scheme& sc) {
    using namespace elastica;
    // Simpson's rule on 4 * steps intervals, the state carried by the
    // integration's own steps.
    const int n = 4 * std::max(1, sc.steps);
    const double H = 1.0 / n;
    const Load<double> f{load[0], load[1], load[2]};
    double w = 0.0, searle = 0.0, share = 0.0, plain = 0.0, plain_share = 0.0;
    with_layout<false>(m.line, [&](auto lay) {
        using L = decltype(lay);
        LeanState<double, L> z = start<L>(m.line, load[2]);
        for (int i = 0; i <= n; ++i) {
            if (i > 0) step<L>(m.line, z, (i - 1) * H, H, sc.levels, f);
            const double simpson = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
            const double bend = moment<L>(m.line, i * H, z, f);
            const double k = (m.line.k0 + bend) / m.L;  // the total curvature, 1/cm
            const double s = width * width * std::fabs(k) / m.th;
            const double phi = anticlastic_share(anticlastic_argument(s, nu));
            const double e = simpson * bend * bend;
            w += e;
            searle += e * s;
            share += e * phi;
            plain += simpson;
            plain_share += simpson * phi;
        }
    });
    MemberModulus out;
    if (w > 0.0) {
        out.searle = searle / w;
        out.share = share / w;
    } else {
        // An unbent member: its proportions over its length.
        out.share = plain_share / plain;
        out.searle = std::fabs(m.line.k0) / m.L * width * width / m.th;
    }
    out.factor = (1.0 - nu * nu * out.share) / (1.0 - nu * nu);
    return out;
}

Model member_model(const Suspension& s, const Instrument& in, const Options& o, const Thermal* t, double dT,
                   MemberModulus* spring) {
    if (!in.plate_by_proportions) return make_model(s, in, t, dT);
    // The spring at the beam modulus, its line at the central position.
    Instrument beam = in;
    beam.plate = false;
    Model m0 = make_model(s, beam, t, dT);
    if (m0.loaded) m0.loaded = &*in.flexure;
    if (!m0.invalid.empty()) return m0;
    if (!(in.poisson >= 0.0 && in.poisson < 0.5)) {
        Model bad = m0;
        bad.invalid = "the spring's Poisson ratio must lie in [0, 0.5)";
        return bad;
    }
    const elastica::Scheme sc{std::max(1, o.steps), std::clamp(o.levels, 1, elastica::max_levels)};
    const std::array<double, 3> start{m0.start[0], m0.start[1], m0.start[2]};
    Local l = solve_local(m0, 0.0, start, sc, o.max_newton, 1, Method::damped);
    if (!l.ok) l = solve_local(m0, 0.0, start, sc, std::min(o.max_newton, 50), 1, Method::newton);
    MemberModulus mm;
    if (l.ok) {
        mm = line_modulus(m0, l.p, s.wi, in.poisson, sc);
    } else {
        // No line: the proportions of the unloaded spring.
        mm.searle = std::fabs(m0.line.k0) / m0.L * s.wi * s.wi / m0.th;
        mm.share = anticlastic_share(anticlastic_argument(mm.searle, in.poisson));
        mm.factor = (1.0 - in.poisson * in.poisson * mm.share) / (1.0 - in.poisson * in.poisson);
    }
    if (spring) *spring = mm;
    Suspension scaled = s;
    scaled.em = s.em * mm.factor;
    Model m = make_model(scaled, beam, t, dT);
    // The loaded flexure is the instrument's, which outlives the model (not
    // the copy's).
    if (m.loaded) m.loaded = &*in.flexure;
    // The modulus of bending alone: the rod's axial and shear compliances
    // are against E A and G A of the beam's E.
    m.line.axial *= mm.factor;
    m.line.shear *= mm.factor;
    return m;
}

double strip_modulus(const CrossedFlexure& f, const Instrument& in) {
    if (in.plate_by_proportions) return f.modulus;
    return in.plate ? f.modulus / (1.0 - f.poisson * f.poisson) : f.modulus;
}

}  // namespace quelvint::physical::detail

namespace quelvint::physical {
namespace {

std::string figure(double v, int digits = 3) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

}  // namespace

std::vector<std::string> plate_warnings(const Suspension& s, const Instrument& in, const Options& o) {
    std::vector<std::string> out;
    if (in.plate_by_proportions) return out;
    Instrument by = in;
    by.plate_by_proportions = true;
    detail::MemberModulus spring;
    if (!detail::member_model(s, by, o, nullptr, 0.0, &spring).invalid.empty()) return out;
    const double nu = in.poisson, plate = 1.0 / (1.0 - nu * nu);
    const double forced = in.plate ? plate : 1.0;
    const std::string was = in.plate ? "plate = True takes the spring as a plate, E/(1 - nu^2)"
                                     : "plate = False takes the spring as a beam, E";
    // Against the proportions by more than a tenth of the gap between the
    // beam's modulus and the plate's.
    if (std::fabs(forced - spring.factor) > 0.1 * (plate - 1.0))
        out.push_back(was + ", but its Searle parameter b^2 k/t at the central position is " + figure(spring.searle) +
                      " (a beam well below 1, a plate well above 20): its proportions give " +
                      figure(spring.factor, 4) + " E (" + figure(spring.factor / plate, 4) +
                      " of the plate modulus), the held weight " + figure(100.0 * (spring.factor / forced - 1.0), 2) +
                      " % from this one; leave plate to the proportions (None)");
    if (in.plate && in.flexure)
        out.push_back(
            "plate = True takes the crossed flexure's strips as plates, E/(1 - nu^2), but they are straight at the "
            "central position (Searle parameter 0): beams, E, by their proportions; leave plate to the "
            "proportions (None)");
    return out;
}

}  // namespace quelvint::physical
