// The period across the travel of the boom.
#include "api/detail.hpp"
#include "quelvint/units.hpp"

#include "batch/pipeline.hpp"
#include "batch/pool.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace quelvint {

namespace detail {

Suspension legacy_turned(const Suspension& s, double angle) {
    Suspension t = s;
    const double ro = std::sqrt(s.xo * s.xo + s.yo * s.yo);
    const Clamp c = ROT(s.xo, s.yo, units::degrees_to_tens(s.wo), angle, ro);
    t.xo = c.x;
    t.yo = c.y;
    t.wo = units::tens_to_degrees(c.w);
    t.ax = s.ax + angle / model::rad;
    return t;
}

}  // namespace detail

TravelPoint travel_point(double angle, const Evaluation& e) {
    TravelPoint p;
    p.angle = angle;
    p.status = e.status;
    p.fr2 = e.fr2;
    p.period = e.period();
    p.nlin1 = e.nlin1;
    p.mass = e.mass;
    p.xfrc = e.xfrc;
    p.yfrc = e.yfrc;
    p.torq = e.torq;
    return p;
}

std::vector<TravelPoint> travel(const Suspension& s, double max_angle, int points, unsigned jobs,
                                const std::function<bool()>& cancelled) {
    return travel(s, max_angle, points, jobs, cancelled, ModelOptions{});
}

std::vector<TravelPoint> travel(const Suspension& s, double max_angle, int points, unsigned jobs,
                                const std::function<bool()>& cancelled, const ModelOptions& m) {
    return travel(s, TravelOptions{max_angle, points, jobs, cancelled, m});
}

std::vector<TravelPoint> travel(const Suspension& s, const TravelOptions& o) {
    o.validate();
    return detail::travel_points(s, o.max_angle, o.points, o.jobs, o.cancelled, o.model);
}

std::vector<TravelPoint> detail::travel_points(const Suspension& s, double max_angle, int points, unsigned jobs,
                                               const Cancelled& cancelled, const ModelOptions& m) {
    const detail::ModelCalls& calls = detail::calls_of(m.model);
    std::vector<TravelPoint> out;
    if (points < 1) return out;
    out.resize(static_cast<std::size_t>(points));
    // angle_i = max_angle * (2i - (n-1)) / (n-1): an exact integer over an
    // exact integer, so the angles are symmetric bit for bit and an odd
    // count holds 0 exactly.
    const int n1 = points - 1;
    auto angle = [&](int i) { return n1 == 0 ? 0.0 : (max_angle * (2 * i - n1)) / n1; };

    // From the centre outwards, each solve starting from the load solved at
    // the neighbour towards the centre (the first from the central one).
    const Evaluation centre = calls.evaluate(s, m);
    bool stopped = false;
    auto walk = [&](int from, int to, int dir) {
        bool warm = centre.converged();
        double xk = centre.xfrc, yk = centre.yfrc, d = centre.torq;
        for (int i = from; i != to && !stopped; i += dir) {
            if (cancelled && cancelled()) {
                stopped = true;
                break;
            }
            const double a = angle(i);
            Evaluation e = centre;
            if (a != 0.0) {
                Suspension t = s;
                if (warm) {
                    t.xki = xk;
                    t.yki = yk;
                    t.di = d;
                }
                e = calls.travel_turned(t, a, m);
            }
            out[static_cast<std::size_t>(i)] = travel_point(a, e);
            if (e.converged()) {
                warm = true;
                xk = e.xfrc;
                yk = e.yfrc;
                d = e.torq;
            }
        }
    };
    // The two directions share nothing but the centre: with more than one
    // job they walk at once.  With an odd count the centre is the first
    // point of both; the upward walk writes it, and the downward one starts
    // beyond it, as warm from the centre as it would be after passing it.
    const int mid_low = n1 / 2;
    const int mid_high = points / 2;
    const int down_from = mid_low == mid_high ? mid_low - 1 : mid_low;
    // `cancelled` is asked on the calling thread, so a travel that may be
    // stopped walks there, one direction after the other.
    const unsigned workers = cancelled ? 1u : std::min(batch::workers_for(jobs), 2u);
    if (workers <= 1) {
        walk(mid_high, points, 1);
        walk(down_from, -1, -1);
        if (stopped) out.clear();
        return out;
    }
    batch::run_tasks(2, workers, [&](const std::size_t& job) {
        if (job == 0)
            walk(mid_high, points, 1);
        else
            walk(down_from, -1, -1);
    });
    return out;
}

}  // namespace quelvint
