// The one place where the workshop functions call the model: every
// evaluation and search goes through Calls, which also counts the
// frequency evaluations they make.
#pragma once

#include "quelvint/workshop.hpp"

namespace quelvint::workshop::detail {

class Calls {
public:
    explicit Calls(const ModelCalls& model) : model_(model) {}

    Evaluation evaluate(const Suspension& s) {
        ++evaluations;
        return model_.evaluate(s);
    }
    TravelPoint turned(const Suspension& s, double angle) {
        int n = 0;
        TravelPoint p = model_.evaluate_turned(s, angle, n);
        evaluations += n;
        return p;
    }
    SearchResult period_search(const Suspension& s, double period_s, int budget) {
        SearchResult r = model_.period_search(s, period_s, budget);
        evaluations += r.evaluations;
        return r;
    }
    ThicknessResult thickness(const Suspension& s, double mass_kp) {
        ThicknessResult r = model_.thickness_search(s, mass_kp);
        evaluations += r.evaluations;
        return r;
    }
    Sensitivities sensitivities(const Suspension& s) {
        Sensitivities r = model_.sensitivities(s);
        evaluations += r.evaluations;
        return r;
    }
    std::vector<Point> line(const Suspension& s, const Evaluation& e, int angle_index) {
        return model_.bending_line(s, e, angle_index);
    }
    const ModelCalls& model() const { return model_; }

    long long evaluations = 0;

private:
    const ModelCalls& model_;
};

// The section solved by its laws at a fixed geometry from one evaluation e
// of s: the weight goes as wi*th^3 (the clamp loads with it), the margin as
// 1/th.  Returns s with the section and the load estimates scaled; false
// when e holds no positive weight.
bool solve_section(Suspension& s, const Evaluation& e, double mass_kp, Unknown unknown, double min_margin,
                   const SpringFigures& material);

// The strain margin over the travel band (band_margins) by these calls.
BandMargins band_margins(Calls& c, const Suspension& s, const Evaluation& e, const SpringFigures& material);

// A short decimal for messages.
std::string num(double v, int digits = 6);

// tune()'s machinery (tune.cpp) for a caller that tunes many builds (the
// yield study): d fr2 / d knob by central differences with the steps of
// sensitivities(); and the knob's change that brings s, reading fr2_now at
// its centre, to fr2_target, by the secant on re-evaluations at the centre
// from the step `linear` (found: within tune's tolerance of fr2_target).
double knob_slope(Calls& c, const Suspension& s, Knob k);
struct CentredTurn {
    bool found = false;
    double change = 0.0;
    Reading at;
};
CentredTurn centred_turn(Calls& c, const Suspension& s, Knob k, double fr2_now, double linear, double fr2_target);

}  // namespace quelvint::workshop::detail
