// quelvint: the leaf-spring suspension of a long-period pendulum, one
// suspension at a time, at full double precision.
//
// A mass sits on a boom that turns about a hinge (the origin).  A leaf spring
// is clamped at its first end to the frame (xu, yu, angle wu) and at its
// second end to the boom (xo, yo, angle wo, at the central boom position).
// Turning the boom by a small angle turns the second clamp about the hinge;
// the spring's bending line is integrated in 64 segments and the clamp force
// and moment fitted so that the line ends in the second clamp.  From the
// spring energy at five boom angles (+0.02 ... -0.02 rad) come the weight the
// spring holds in balance and the squared free frequency fr2 with its first
// two derivatives along the mass position.
//
// Units throughout: lengths in cm, angles in degrees (counter-clockwise from
// the x axis), forces in kp, moments in kp*cm, the modulus in kp/cm^2,
// frequencies squared in 1/s^2, periods in s.
//
// Every function is a pure function of its arguments: no state is kept
// between calls, and calls from several threads at once are safe.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint {

// One suspension: the fifteen values of a line of leaf.in, in its units, and
// the distance of the mass from the hinge.
struct Suspension {
    double xu = 0.0;   // first clamp, cm (fixed to the frame)
    double yu = 0.0;   // cm
    double wu = 0.0;   // angle of the spring at the first clamp, degrees
    double xo = 0.0;   // second clamp at the central boom position, cm (turns with the boom)
    double yo = 0.0;   // cm
    double wo = 0.0;   // angle of the spring at the second clamp, degrees
    double fl = 0.0;   // length of the spring, cm
    double ax = 0.0;   // axis of sensitivity against the vertical, degrees
    double fk = 0.0;   // unloaded curvature: end-to-end turning without load, degrees
    double wi = 0.0;   // width of the spring, cm
    double th = 0.0;   // thickness of the spring, cm
    double em = 0.0;   // elastic modulus, kp/cm^2
    double xki = 0.0;  // estimated clamp force, x, kp (the solves start from it)
    double yki = 0.0;  // estimated clamp force, y, kp
    double di = 0.0;   // estimated clamp moment, kp*cm
    double mass_arm = 5.0;  // distance of the mass from the hinge, cm

    bool operator==(const Suspension&) const = default;
};

// The names of the fifteen fields in the order of a leaf.in line, and access
// to a field by its name (nullptr for an unknown name; "mass_arm" included).
inline constexpr std::array<std::string_view, 15> field_names = {
    "xu", "yu", "wu", "xo", "yo", "wo", "fl", "ax", "fk", "wi", "th", "em", "xki", "yki", "di"};
double* field(Suspension& s, std::string_view name);
const double* field(const Suspension& s, std::string_view name);

struct Point {
    double x = 0.0;  // cm from the hinge
    double y = 0.0;
};

// The five boom angles of an evaluation, radians: +0.02, +0.01, 0, -0.01, -0.02.
inline constexpr std::array<double, 5> boom_angles = {0.02, 0.01, 0.0, -0.01, -0.02};

// Temperature coefficient of the elastic modulus, 1/K.  Ordinary spring
// steel softens by about 2.4e-4 per kelvin; constant-modulus alloys stay
// within about 1e-5 per kelvin.
inline constexpr double steel_alpha = -2.4e-4;
inline constexpr double constant_modulus_alpha = 1e-5;

// The search passes a whole legacy run may spend, shared by all its lines.
inline constexpr int search_budget = 17;

// The permitted bending strain is 1/strain_reciprocal.
inline constexpr double strain_reciprocal = 280.0;

// The acceleration of gravity that the frequency evaluation uses, cm/s^2.
inline constexpr double gravity = 981.0;

enum class EvalStatus {
    converged,     // every clamp-force solve fitted the spring between its clamps
    solve_failed,  // the solve at failed_angle gave up: the figures are zeros (rlim excepted)
};
const char* to_string(EvalStatus);

// A scaled clamp load as the spring routines use it: force over E*I*rad,
// moment over 5*E*I*rad.  Kept so that a line the evaluation solved can be
// drawn again bit for bit; xfrc, yfrc, torq are the same in kp and kp*cm.
struct ScaledLoad {
    double xk = 0.0;
    double yk = 0.0;
    double d = 0.0;
};

// What the final report shows, at full precision.
struct Evaluation {
    EvalStatus status = EvalStatus::converged;
    double failed_angle = 0.0;  // boom angle whose solve gave up, rad (status solve_failed)
    int failed_index = -1;      // its index in boom_angles; -1 when every solve converged

    double fr2 = 0.0;    // squared free frequency, 1/s^2 (negative: unstable)
    double nlin1 = 0.0;  // d fr2 / d(mass position), 1/(s^2 cm)
    double nlin2 = 0.0;  // second derivative, 1/(s^2 cm^2)

    double xo = 0.0;  // second clamp at the central boom position, cm
    double yo = 0.0;
    double wo = 0.0;  // degrees

    double xfrc = 0.0;  // clamp force at the central position, kp
    double yfrc = 0.0;
    double torq = 0.0;  // clamp moment, kp*cm

    double rmax = 0.0;  // largest radius of curvature of the load bending, cm
    double rmin = 0.0;  // smallest, cm
    double rlim = 0.0;  // smallest radius the strain limit 1/280 permits, cm

    double mass = 0.0;         // weight held in balance, from the clamp load, kp
    double mass_energy = 0.0;  // the same from the spring energy, kp
    double masslim = 0.0;      // weight at the thickness where rmin just reaches rlim, kp

    long long blf_calls = 0;  // bending-line integrations this evaluation made

    std::array<ScaledLoad, 5> loads{};  // the solved load at each of boom_angles

    bool converged() const { return status == EvalStatus::converged; }
    // 1/sqrt(fr2) s; no value unless fr2 > 0.
    std::optional<double> period() const;
    // rmin / rlim: below 1 the spring is strained past its limit.
    double strain_margin() const { return rmin / rlim; }
    bool overstrained() const { return rmin < rlim; }

    // Thermal drift.  Every elastic force of the spring is proportional to
    // its modulus, so a relative change alpha*dT of the modulus acts like a
    // change of the weight by -alpha*dT: the mass moves until the restoring
    // force, (2 pi)^2 fr2 / g per cm of travel relative to the weight, takes
    // it up.  The displacement of the mass per kelvin, cm/K (positive: up):
    //   alpha * g / ((2 pi)^2 fr2)
    // Not finite, or of the wrong sign, unless fr2 > 0.
    double drift_per_kelvin(double alpha = steel_alpha) const;
    // The change of the mass per kelvin that would hold the boom where it
    // is, kp/K: the balanced weight scales with the modulus.
    double mass_trim_per_kelvin(double alpha = steel_alpha) const;
};

// The frequency evaluation at the given geometry, starting the clamp-force
// solves cold from the load estimate (xki, yki, di).
Evaluation evaluate(const Suspension& s);

// The spring as a circular arc of length fl from the first clamp, turning
// through 2*wu (convex side upward): the second clamp and the load estimates
// replaced by those of the arc under a pure moment.
Suspension circular_arc(const Suspension& s);

// How the second clamp behaves while a search moves the first.
enum class Shape {
    given,         // the second clamp stays where it is
    circular_arc,  // the spring is the arc of circular_arc(); the second clamp moves with the first
};

// One pass of a search: the clamp position at its start and the means over
// its four trial points 0.005 cm around it.
struct SearchPass {
    double xu = 0.0;
    double yu = 0.0;
    double fr2 = 0.0;   // mean fr2, 1/s^2
    double nlin = 0.0;  // mean nlin1, 1/(s^2 cm)
    bool step_taken = true;  // false: no slopes, or a step that is not finite
};

enum class SearchStop {
    converged,     // the stop test holds at the last pass
    budget_spent,  // the passes allowed ran out first
    no_step,       // the last pass could not take a step (no slopes: its solves failed, or not finite)
    unreachable,   // the target cannot be reached from the start (period search)
};
const char* to_string(SearchStop);

struct SearchResult {
    std::vector<SearchPass> passes;
    SearchStop stop = SearchStop::converged;
    Suspension end;    // where the search left the first clamp (and, for an arc, the second)
    Evaluation final;  // the evaluation there, from the load estimates the search carried
    int budget_left = 0;      // the budget after the search (a search always makes one pass)
    long long blf_calls = 0;  // bending-line integrations of the passes and the final evaluation
    bool succeeded() const { return stop == SearchStop::converged && final.converged(); }
};

// The astatic search: a damped Newton search of the first clamp (xu, yu)
// for fr2 = 0 and nlin1 = 0.  Each pass evaluates the four corners of a
// square of 0.01 cm about the clamp, forms the means and slopes, and takes
// the Cramer step of the linear model, shortened to at most sqrt(0.1) cm.
// It stops when fr2^2 + nlin1^2 <= 1e-9 (means of the pass) or when
// `budget` passes are spent; it always makes one pass.  With
// Shape::circular_arc the set-up of circular_arc() is applied first.
SearchResult astatic_search(const Suspension& start, int budget = search_budget, Shape shape = Shape::given);

// The bending line of an evaluated suspension at one of boom_angles (index
// 0 ... 4; 2 is the central position), from the load that evaluation
// solved: the first clamp, the 64 segment midpoints and the end point, in
// cm from the hinge.  Empty when that angle's solve did not converge.
std::vector<Point> bending_line(const Suspension& s, const Evaluation& e, int angle_index = 2);
// The same, evaluating first.
std::vector<Point> bending_line(const Suspension& s, double boom_angle = 0.0);

// ---------------------------------------------------------------------------
// Design for a target.

// The period search: the astatic search's scheme (four trial points 0.005 cm
// about the clamp, means and slopes, Cramer step, damping) driving the mean
// fr2 to 1/period_s^2 instead of 0, and nlin1 to 0.  period_s = infinity is
// the astatic search itself, bit for bit.  The stop test for a finite target
// and the reasons for `unreachable` are documented at its definition.
SearchResult period_search(const Suspension& start, double period_s, int budget = search_budget,
                           Shape shape = Shape::given);

// The thickness th at which the balanced weight (mass, from the clamp load)
// equals mass_kp at the same geometry: the weight grows monotonically with
// the thickness, so a bracketed root find to a relative 1e-9.  Throws
// DesignError when no thickness in the bracket holds the mass or the solves
// fail.
Suspension thickness_for_mass(const Suspension& s, double mass_kp);

// A design could not be made; what() says why.
struct DesignError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class DesignStop {
    converged,         // mass and period both hold
    rounds_spent,      // the alternation ran out of rounds first
    mass_unreachable,  // no thickness holds the mass
    period_unreachable,// the period search could not reach the target
};
const char* to_string(DesignStop);

struct DesignResult {
    DesignStop stop = DesignStop::converged;
    Suspension design;      // the suspension found (or where the alternation stopped)
    Evaluation evaluation;  // its evaluation
    int rounds = 0;         // thickness solves and period searches, alternated
    long long evaluations = 0;  // frequency evaluations of all steps
    double strain_margin() const { return evaluation.strain_margin(); }
    bool overstrained() const { return evaluation.overstrained(); }
    bool succeeded() const { return stop == DesignStop::converged; }
};

// Alternates thickness_for_mass and period_search until both the mass and
// the period hold; the stop rule is documented at its definition.
DesignResult design(const Suspension& start, double mass_kp, double period_s, int budget = search_budget);

// The sensitivity of the design to one parameter.
struct Sensitivity {
    std::string_view name;  // xu yu wu xo yo wo fl ax th em mass_arm
    double step = 0.0;      // the central-difference step used, in the parameter's unit
    double dfr2 = 0.0;      // d fr2 / dp, 1/s^2 per unit
    double dperiod = 0.0;   // d T / dp, s per unit (not finite unless fr2 > 0)
    double tolerance = 0.0; // |change of p| that moves the period by 10 %
};

struct Sensitivities {
    Evaluation base;
    std::vector<Sensitivity> parameters;  // in the order above
    const Sensitivity* find(std::string_view name) const;
};

// Central differences about s, with the steps documented at the definition.
Sensitivities sensitivities(const Suspension& s);

// One boom position of the travel.
struct TravelPoint {
    double angle = 0.0;  // boom angle from the central position, rad
    EvalStatus status = EvalStatus::converged;
    double fr2 = 0.0;    // 1/s^2 at that position
    std::optional<double> period;  // s
    double xfrc = 0.0, yfrc = 0.0, torq = 0.0;  // clamp load there, kp and kp*cm
};

// fr2, period and clamp load at `points` boom angles evenly across
// [-max_angle, +max_angle] (rad): the second clamp turned about the hinge as
// the frequency evaluation turns it, and the evaluation made there.
std::vector<TravelPoint> travel(const Suspension& s, double max_angle, int points);

// ---------------------------------------------------------------------------
// Many suspensions at once.

// Evaluates every suspension on `jobs` threads (0: every hardware thread);
// the results are in input order and identical to evaluate() one by one.
// `progress`, when given, is called on the calling thread with the count of
// results done so far and the total, as they complete in order.
using Progress = std::function<void(std::size_t done, std::size_t total)>;
std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, unsigned jobs = 0,
                                     const Progress& progress = {});

// ---------------------------------------------------------------------------
// The legacy line.

// One line of leaf.in: the option digit, a blank, fifteen 5-column fields.
struct LeafLine {
    int iopt = 1;
    Suspension s;
};

// Reads a line as the legacy program reads it.  Throws std::invalid_argument
// naming the field and its columns when a field is not a number.
LeafLine from_leaf_line(std::string_view line);

// A value that five columns cannot hold exactly.
struct Rounding {
    std::string_view field;
    double value = 0.0;    // the value given
    double written = 0.0;  // what the line reads back
};

// Writes the suspension as a legacy line (mass_arm cannot be written: the
// legacy program fixes it at 5 cm).  Every value is written in the five
// columns so that it reads back as close as they allow; `roundings`, when
// given, receives the values that did not read back exactly.
std::string to_leaf_line(const Suspension& s, int iopt = 1, std::vector<Rounding>* roundings = nullptr);

}  // namespace quelvint
