// The yield study: its draws against the engine rule written out here, its
// builds against a brute-force loop of evaluations and bisections over the
// same draws, its fractions and shares against the closed forms of a
// period linear in small errors, the same figures on any count of threads,
// and its refusals.
#include "quelvint/workshop.hpp"

#include "designs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quelvint::workshop {
namespace {

using testing::vertical;

// The 20 s vertical design on the legacy model.
const Suspension& design20() { return vertical().design; }

// The README's 20 s design on the physical model, with its crossed flexure
// of spring steel (examples/design/seismometer_20s.toml).
Suspension readme20() { return testing::seismometer_20s(); }
ModelOptions readme20_model() {
    ModelOptions m;
    m.model = Model::physical;
    m.instrument = testing::seismometer_20s_instrument();
    return m;
}

// The engine rule of yield_deviations(), as its comment states it.
std::vector<double> draws(const std::vector<FieldTolerance>& tols, std::uint64_t seed, std::uint64_t index) {
    std::seed_seq seq{std::uint32_t(seed & 0xffffffffu), std::uint32_t(seed >> 32), std::uint32_t(index & 0xffffffffu),
                      std::uint32_t(index >> 32)};
    std::mt19937_64 g(seq);
    auto u = [&] { return std::ldexp(double(g() >> 11), -53); };
    std::vector<double> out;
    for (const FieldTolerance& t : tols) {
        if (t.scatter == Scatter::uniform) {
            const double a = u();
            u();
            out.push_back((2 * a - 1) * t.size);
        } else {
            for (;;) {
                const double a = u(), b = u();
                const double z = std::sqrt(-2 * std::log(1 - a)) * std::cos(2 * std::numbers::pi * b);
                if (std::fabs(z) <= 6) {
                    out.push_back(z * t.size);
                    break;
                }
            }
        }
    }
    return out;
}

double fr2_with(Suspension s, double dax) {
    s.ax += dax;
    const Evaluation e = evaluate(s);
    return e.converged() ? e.fr2 : std::nan("");
}

TEST(YieldStudy, EveryBuildAsABruteForceLoopOverTheSameDraws) {
    YieldRequest r;
    // Given out of the tables' order (xu, wo, fl), drawn in it.
    r.tolerances = {{"xu", Scatter::uniform, 4e-5}, {"fl", Scatter::normal, 1e-4}, {"wo", Scatter::uniform, 2e-3}};
    r.builds = 150;
    r.seed = 77;
    r.knob_range = {-0.02, 0.03};
    const YieldStudy st = yield_study(design20(), r);
    ASSERT_EQ(st.builds_done, 150u);
    const double fr2_t = 1.0 / (st.target_period * st.target_period);
    EXPECT_EQ(st.target_period, *evaluate(design20()).period());
    int unstable = 0, tunable = 0;
    for (int i = 0; i < r.builds; ++i) {
        const std::vector<double> d =
            draws({r.tolerances[0], r.tolerances[2], r.tolerances[1]}, r.seed, std::uint64_t(i));
        ASSERT_EQ(st.deviations[i], d) << i;
        Suspension s = design20();
        s.xu += d[0];
        s.wo += d[1];
        s.fl += d[2];
        const Evaluation e = evaluate(s);
        ASSERT_TRUE(e.converged());
        EXPECT_EQ(st.fr2[i], e.fr2);
        if (e.fr2 > 0.0) {
            EXPECT_EQ(st.periods[i], *e.period());
        } else {
            ++unstable;
            EXPECT_TRUE(std::isnan(st.periods[i]));
        }
        // The setting by bisection on fr2 over the knob's range.
        double lo = r.knob_range.lo, hi = r.knob_range.hi;
        double flo = fr2_with(s, lo) - fr2_t, fhi = fr2_with(s, hi) - fr2_t;
        if (flo * fhi > 0.0) {
            EXPECT_TRUE(std::isnan(st.settings[i])) << i << " " << st.settings[i];
            continue;
        }
        ++tunable;
        for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2, fm = fr2_with(s, mid) - fr2_t;
            (fm * flo > 0.0 ? lo : hi) = mid;
            if (fm * flo > 0.0) flo = fm;
        }
        EXPECT_NEAR(st.settings[i], (lo + hi) / 2, 1e-6) << i;
        // The re-trim: the weight that holds the tuned boom at its centre less the design's.
        Suspension tuned = s;
        tuned.ax += st.settings[i];
        EXPECT_NEAR(st.retrims_g[i], (evaluate(tuned).mass - evaluate(design20()).mass) * 1e3, 1e-6);
    }
    EXPECT_GT(unstable, 0);
    EXPECT_GT(tunable, 0);
    EXPECT_LT(tunable, r.builds);
    EXPECT_EQ(st.fraction_unstable, unstable / 150.0);
    EXPECT_EQ(st.fraction_tunable, tunable / 150.0);
    EXPECT_EQ(st.fraction_failed, 0.0);
    // The settings' histogram over the knob's range holds every tunable build.
    const Histogram& h = st.setting_histogram;
    std::size_t in = 0;
    for (const std::size_t k : h.counts) in += k;
    EXPECT_EQ(in, std::size_t(tunable));
    EXPECT_EQ(h.below + h.above, 0u);
    EXPECT_EQ(h.missing, std::size_t(r.builds - tunable));
    EXPECT_EQ(h.lo, r.knob_range.lo);
}

// A period linear in small errors: fr2 = fr2_0 + sum a_j d_j, and the knob's
// setting that reads fr2_0 again -sum a_j d_j / g.  With the tolerances'
// slopes a_j and the knob's g found here by central differences:
//   one uniform field +-h, range +-r: tunable  min(1, r / (|a/g| h));
//   normal fields sigma_j: the setting is normal with sigma
//     sqrt(sum (a_j sigma_j)^2) / |g|, tunable erf(r / (sqrt 2 sigma));
//   the share of field j: (a_j^2 var_j) / sum, var = h^2/3 or sigma^2;
//   unstable (fr2 <= 0) for one uniform field: (1 - fr2_0 / (|a| h)) / 2.
double slope(std::string_view f, double h) {
    Suspension up = design20(), down = design20();
    *field(up, f) += h;
    *field(down, f) -= h;
    return (evaluate(up).fr2 - evaluate(down).fr2) / (2 * h);
}

TEST(YieldStudy, FractionsAndSharesOfAPeriodLinearInSmallErrors) {
    const double g = slope("ax", 1e-4);
    const double axu = slope("xu", 1e-7), afl = slope("fl", 1e-7);
    const double fr2_0 = evaluate(design20()).fr2;
    struct Case {
        std::vector<FieldTolerance> tols;
        double range;
        double tunable, unstable;
        std::vector<double> shares;  // of tols in order
    };
    const double h = 1e-5;  // 0.1 um of xu
    const double sx = 1e-5, sf = 2e-5;
    const double sigma = std::hypot(axu * sx, afl * sf) / std::fabs(g);
    const double vx = axu * axu * sx * sx, vf = afl * afl * sf * sf;
    const double hu = 2 * fr2_0 / std::fabs(axu);  // fr2 reaches -fr2_0 at the edge
    const std::vector<Case> cases = {
        {{{"xu", Scatter::uniform, h}}, 0.5 * std::fabs(axu / g) * h, 0.5, 0.0, {1.0}},
        {{{"xu", Scatter::normal, sx}, {"fl", Scatter::normal, sf}},
         sigma,
         std::erf(1 / std::sqrt(2.0)),
         0.0,
         {vx / (vx + vf), vf / (vx + vf)}},
        {{{"xu", Scatter::uniform, hu}}, 1.0, 1.0, (1 - fr2_0 / (std::fabs(axu) * hu)) / 2, {1.0}},
    };
    for (const Case& c : cases) {
        YieldRequest r;
        r.tolerances = c.tols;
        r.builds = 4000;
        r.knob_range = {-c.range, c.range};
        const YieldStudy st = yield_study(design20(), r);
        const double n = r.builds, sd = std::sqrt(std::max(c.tunable * (1 - c.tunable), 0.01) / n);
        EXPECT_NEAR(st.fraction_tunable, c.tunable, 4 * sd) << c.tols[0].field << " " << c.tols.size();
        EXPECT_NEAR(st.fraction_unstable, c.unstable, 0.02) << c.tols.size();
        ASSERT_EQ(st.shares.size(), c.tols.size());
        for (std::size_t j = 0; j < c.tols.size(); ++j)
            for (const YieldShare& s : st.shares) {
                if (s.field == c.tols[j].field) {
                    EXPECT_NEAR(s.share, c.shares[j], 0.01) << s.field;
                }
            }
        EXPECT_GE(st.shares.front().share, st.shares.back().share);
    }
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

TEST(YieldStudy, TheSameFiguresOnAnyCountOfThreads) {
    YieldRequest r;
    r.tolerances = {{"xu", Scatter::uniform, 5e-5}, {"th", Scatter::normal, 1e-6}};
    r.builds = 300;
    r.knob_range = {-0.05, 0.05};
    std::vector<YieldStudy> runs;
    for (const unsigned jobs : {1u, 3u, 0u}) {
        r.jobs = jobs;
        runs.push_back(yield_study(design20(), r));
    }
    // And on the physical model with a part of the instrument toleranced.
    r.tolerances = {{"flexure.thickness", Scatter::uniform, 2e-6}, {"xu", Scatter::uniform, 2e-5}};
    r.builds = 40;
    r.target_period = 20.0;
    std::vector<YieldStudy> phys;
    for (const unsigned jobs : {1u, 4u}) {
        r.jobs = jobs;
        phys.push_back(yield_study(readme20(), r, readme20_model()));
        ASSERT_EQ(phys.back().builds_done, 40u) << phys.back().message;
    }
    for (const auto* set : {&runs, &phys})
        for (const YieldStudy& st : *set) {
            const YieldStudy& a = set->front();
            EXPECT_TRUE(same(st.periods, a.periods));
            EXPECT_TRUE(same(st.settings, a.settings));
            EXPECT_TRUE(same(st.retrims_g, a.retrims_g));
            EXPECT_EQ(st.deviations, a.deviations);
            EXPECT_EQ(st.fraction_tunable, a.fraction_tunable);
            EXPECT_EQ(st.evaluations, a.evaluations);
        }
    // The flexure's thickness moves the physical model's period.
    EXPECT_GT(phys[0].shares.front().share, 0.0);
}

TEST(YieldStudy, StopsWhenItsProgressSaysSo) {
    YieldRequest r;
    r.tolerances = {{"xu", Scatter::uniform, 5e-5}};
    r.builds = 500;
    r.jobs = 4;
    std::size_t calls = 0;
    r.progress = [&](const YieldProgress& p) {
        ++calls;
        EXPECT_EQ(p.done, calls);
        return p.done < 20;
    };
    const YieldStudy st = yield_study(design20(), r);
    EXPECT_TRUE(st.stopped);
    EXPECT_EQ(st.builds_done, 20u);
    EXPECT_EQ(st.periods.size(), 20u);
}

TEST(YieldStudy, Refusals) {
    ModelOptions physical;
    physical.model = Model::physical;
    struct Case {
        std::vector<FieldTolerance> tols;
        ModelOptions model;
        std::string says;
        Knob knob = Knob::ax;
        Range range{-0.2, 0.2};
        int builds = 10;
    };
    const std::vector<Case> cases = {
        {{{"xx", Scatter::uniform, 1e-3}}, {}, "no built field is named 'xx'"},
        {{{"xki", Scatter::uniform, 1e-3}}, {}, "xki is an estimate"},
        {{{"flexure.colour", Scatter::uniform, 1e-3}}, physical, "no built field"},
        {{{"xu", Scatter::normal, 0.0}}, {}, "sigma of the tolerance of xu must be finite and above 0"},
        {{{"xu", Scatter::normal, std::nan("")}}, {}, "sigma"},
        {{{"xu", Scatter::uniform, -1e-3}}, {}, "half-width"},
        {{{"xu", Scatter::uniform, 1e-3}, {"xu", Scatter::normal, 1e-3}}, {}, "given twice"},
        {{{"th", Scatter::uniform, 1.0}}, {}, "lies outside what the field may be"},
        {{{"th", Scatter::normal, design20().th / 5}}, {}, "lies outside"},
        {{{"boom_mass", Scatter::uniform, 1.0}}, {}, "a part of the instrument, which the legacy model has none of"},
        {{{"flexure.thickness", Scatter::uniform, 1e-4}}, physical, "no crossed flexure"},
        {{{"xu", Scatter::uniform, 1e-4}}, {}, "the trim weight cannot be the knob", Knob::trim},
        {{{"xu", Scatter::uniform, 1e-4}}, {}, "lo < hi", Knob::ax, {0.1, 0.1}},
        {{{"xu", Scatter::uniform, 1e-4}}, {}, "builds = 0", Knob::ax, {-0.1, 0.1}, 0},
    };
    for (const Case& c : cases) {
        YieldRequest r;
        r.tolerances = c.tols;
        r.knob = c.knob;
        r.knob_range = c.range;
        r.builds = c.builds;
        try {
            yield_study(design20(), r, c.model);
            ADD_FAILURE() << "not refused: " << c.says;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace quelvint::workshop
