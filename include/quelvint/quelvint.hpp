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

#include "quelvint/instrument.hpp"
#include "quelvint/parameters.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvint {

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

enum class EvalStatus {
    converged,     // every clamp-force solve fitted the spring between its clamps
    solve_failed,  // the solve at failed_angle gave up: the figures are zeros (rlim excepted)
};
const char* to_string(EvalStatus);
inline constexpr std::array<EnumName<EvalStatus>, 2> eval_status_names = {
    {{EvalStatus::converged, "converged"}, {EvalStatus::solve_failed, "solve_failed"}}};
constexpr const auto& names_of(EvalStatus) { return eval_status_names; }

// A scaled clamp load as the spring routines use it: force over E*I*rad,
// moment over 5*E*I*rad.  Kept so that a line the evaluation solved can be
// drawn again bit for bit; xfrc, yfrc, torq are the same in kp and kp*cm.
struct ScaledLoad {
    double xk = 0.0;
    double yk = 0.0;
    double d = 0.0;
};

// ---------------------------------------------------------------------------
// The limits and defaults of what the calls take.
//
// Each range is written here once; the calls check it (std::invalid_argument
// with refusal()'s message: the argument, the value and the range), and the
// front ends (Python, design files, the HTTP API, the page) read it from
// here and report the library's message rather than check with their own.

// A range of a number a call takes.
struct Range {
    std::string_view name;     // the argument as the messages name it
    std::string_view noun;     // what it is, in words
    std::string_view unit;     // after the bounds in the message ("" for none)
    double least = 0.0;        // -infinity: no lower bound
    double most = 0.0;         // infinity: no upper bound
    bool above_least = false;  // least itself is refused
    bool finite = true;        // an infinite value is refused (whatever `most`)
    std::string_view note;     // said after the rule, in parentheses ("" for none)
    bool below_most = false;   // most itself is refused
    // Whether v lies in the range (never NaN).
    bool contains(double v) const;
    // "at least 1 and at most 100000 passes", "finite and above 0 kp", ...
    std::string rule() const;
};
// "budget = 0: the search budget must be at least 1 and at most 100000
// passes"; `name` in place of r.name where a front end spells the argument
// otherwise.
std::string refusal(const Range& r, double value, std::string_view name = {});
// The library's one kind of refused request, whichever part refuses it
// (the calls here, the workshop's validate(), the physical model's parts):
// what() says what is wrong in full ("budget = 0: the search budget must
// be ..."), `field` names the argument or member at fault as the messages
// name it ("" for the request as a whole) and `allowed` what it may be
// (a range's rule, "" where it is no range).  It is an
// std::invalid_argument: Python raises ValueError, the HTTP API answers
// 400 naming the field, a design file's refusal gives file:line:col.
struct Refusal : std::invalid_argument {
    Refusal(const std::string& what, std::string field_name, std::string allowed_values = {})
        : std::invalid_argument(what), field(std::move(field_name)), allowed(std::move(allowed_values)) {}
    std::string field;
    std::string allowed;
};
// Throws Refusal(refusal(r, value, name), the name, r.rule()) unless
// r.contains(value).
void check(const Range& r, double value, std::string_view name = {});

// The passes of one search (SearchOptions::budget).  The legacy run's
// overloads with an int budget take what its shared budget has left, which
// may be spent (0 or less: the one pass the astatic search always makes).
inline constexpr Range budget_range{"budget", "the search budget", "passes", 1.0, 100'000.0, false, true, ""};
// The weight a thickness solve or a design is made for, kp.
inline constexpr Range mass_range{
    "mass_kp", "the target mass", "kp", 0.0, std::numeric_limits<double>::infinity(), true, true, ""};
// The period a search or a design is made for, s; infinity is the astatic search.
inline constexpr Range period_range{
    "period_s", "the target period",           "s", 0.0, std::numeric_limits<double>::infinity(), true,
    false,      "infinity: the astatic search"};
// The sensitivities' steps multiplied by this (SensitivityOptions::step_scale).
inline constexpr Range step_scale_range{
    "step_scale", "the scale of the steps", "", 0.0, std::numeric_limits<double>::infinity(), true, true, ""};
// The threads of a call that runs on several (0: every hardware thread);
// more than this is a slip, not a machine.
inline constexpr Range jobs_range{"jobs", "the count of threads",    "threads", 0.0, 4096.0, false,
                                  true,   "0: every hardware thread"};
// The boom angles of a travel (TravelOptions): across +-max_angle rad, up
// to a quarter turn (beyond it the boom would carry the mass past the
// hinge's vertical: no suspension travels that far), at that many points
// (one: the central position; a million, some 80 MB of points, run for
// minutes).
inline constexpr Range travel_angle_range{
    "max_angle", "the travel's widest boom angle", "rad", 0.0, std::numbers::pi / 2.0, true, true, "a quarter turn"};
inline constexpr Range travel_points_range{
    "points", "the travel's count of boom angles", "points", 1.0, 1'000'000.0, false, true, ""};
// A travel's defaults: +-0.05 rad, two and a half times the +-0.02 rad the
// evaluation spans, in 11 points (0.01 rad apart).
inline constexpr double default_travel_angle = 0.05;
inline constexpr int default_travel_points = 11;

// ---------------------------------------------------------------------------
// The model switch.
//
// Every function that evaluates a suspension works on either model: the
// legacy frequency evaluation (the default everywhere, every figure and
// printed byte as it always was) or the physical model of
// quelvint/physical.hpp, the continuous elastica solved to machine
// precision with the instrument's parts.  A function takes the model in
// its options: a ModelOptions, or an options struct that carries one
// (SearchOptions, SensitivityOptions, TravelOptions, BatchOptions); the
// overloads without it are the legacy model, bit for bit what the
// options' defaults give.  Inside the library each model is one row of a
// table of calls (api/model.cpp): a third model is a third row.

enum class Model { legacy, physical };
const char* to_string(Model);  // "legacy", "physical"
// The model of that name, as to_string writes it; none for any other.
std::optional<Model> model_from_string(std::string_view name);
// Every model, in the order of the enum.
std::span<const Model> models();
// Their names for a message: "\"legacy\" or \"physical\"".
std::string model_names();
// Whether the model builds the instrument's parts of ModelOptions::instrument
// (the physical model; the legacy one has none).
bool takes_instrument(Model m);

struct ModelOptions {
    Model model = Model::legacy;
    physical::Instrument instrument;  // the instrument's parts: used by the physical model only
    physical::Options numeric;        // its numeric options: likewise
    // Throws std::invalid_argument naming what is wrong: a model none of models().
    void validate() const;
    bool operator==(const ModelOptions&) const = default;
};

// What a call that runs on several threads is given to stop early and to
// say how far it got (evaluate_all, travel).
using Progress = std::function<void(std::size_t done, std::size_t total)>;
using Cancelled = std::function<bool()>;

// The physical model's own figures, carried by an Evaluation it made (the
// names of physical::Result).
struct PhysicalFigures {
    // Estimated absolute errors of fr2 (1/s^2), nlin1 (1/(s^2 cm)), mass
    // (kp) and rmin (cm).
    double fr2_error = 0.0;
    double nlin1_error = 0.0;
    double mass_error = 0.0;
    double rmin_error = 0.0;
    // The net stiffness about the hinge and its parts, kp*cm/rad: the
    // spring's, the weights', the hinge's.
    double stiffness = 0.0;
    double spring_stiffness = 0.0;
    double gravity_stiffness = 0.0;
    double hinge_stiffness = 0.0;
    // The moment of inertia about the hinge and the spring's share, kg*cm^2.
    double inertia = 0.0;
    double spring_inertia = 0.0;
    // The force of the hinge on the boom, kp, and the flexure's load figure.
    double hinge_x = 0.0;
    double hinge_y = 0.0;
    double flexure_load = 0.0;
    // The loaded flexure's pivot shift as the boom turns, cm/rad^2.
    double pivot_shift_x = 0.0;
    double pivot_shift_y = 0.0;
    bool operator==(const PhysicalFigures&) const = default;
};

// The physical figures, written once: each member of PhysicalFigures with
// its name (the key of the JSON, the attribute in Python), its unit ("1":
// a pure number) and its meaning, in the order of the struct.  The
// library's copy from the physical model, the serialiser, Python and the
// page's figures all take them from here.
struct PhysicalFigure {
    const char* name;
    std::string_view unit;
    std::string_view meaning;
    double PhysicalFigures::*member;
    bool since = false;  // added later: absent from older records, read as 0
};
inline constexpr std::array<PhysicalFigure, 15> physical_figures = {{
    {"fr2_error", "1/s^2", "estimated absolute error of fr2", &PhysicalFigures::fr2_error},
    {"nlin1_error", "1/(s^2 cm)", "estimated absolute error of nlin1", &PhysicalFigures::nlin1_error},
    {"mass_error", "kp", "estimated absolute error of mass", &PhysicalFigures::mass_error},
    {"rmin_error", "cm", "estimated absolute error of rmin", &PhysicalFigures::rmin_error},
    {"stiffness", "kp*cm/rad", "net stiffness about the hinge", &PhysicalFigures::stiffness},
    {"spring_stiffness", "kp*cm/rad", "the spring's part (elastic and its weight)", &PhysicalFigures::spring_stiffness},
    {"gravity_stiffness", "kp*cm/rad", "the weights' part", &PhysicalFigures::gravity_stiffness},
    {"hinge_stiffness", "kp*cm/rad", "the hinge's part (with the flexure's)", &PhysicalFigures::hinge_stiffness},
    {"inertia", "kg*cm^2", "moment of inertia about the hinge", &PhysicalFigures::inertia},
    {"spring_inertia", "kg*cm^2", "the spring's share of it", &PhysicalFigures::spring_inertia},
    {"hinge_x", "kp", "force of the hinge on the boom at the central position, x", &PhysicalFigures::hinge_x},
    {"hinge_y", "kp", "the same, y", &PhysicalFigures::hinge_y},
    {"flexure_load", "1",
     "|hinge force| / strips * L^2/(E I) of the flexure's strips: the unloaded flexure stiffness holds while it is "
     "small against 1 (0 without a flexure)",
     &PhysicalFigures::flexure_load},
    {"pivot_shift_x", "cm/rad^2",
     "shift of the boom's point on the hinge axis as the boom turns, per rad^2 of the turn, x (a loaded flexure's; "
     "0 otherwise)",
     &PhysicalFigures::pivot_shift_x, true},
    {"pivot_shift_y", "cm/rad^2", "the same, y", &PhysicalFigures::pivot_shift_y, true},
}};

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
    double ax = 0.0;  // axis of sensitivity against the vertical, degrees (the drift needs it)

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

    std::array<ScaledLoad, 5> loads{};  // the solved load at each of boom_angles (legacy model)

    // The model that made it; the physical model's own figures with it
    // (none from the legacy model).
    Model model = Model::legacy;
    std::optional<PhysicalFigures> physical;
    // Why the evaluation failed, in the words of the model that made it
    // (the physical model's status and message: "invalid: the mass's body
    // ... reaches through the hinge ..."); empty when it converged, and
    // from the legacy model, whose failure failed_angle says.
    std::string message;

    // Every clamp-force solve converged: the results' one predicate.
    bool succeeded() const { return status == EvalStatus::converged; }
    // The same (its older name, kept for callers that use it).
    bool converged() const { return succeeded(); }
    // 1/sqrt(fr2) s; no value unless fr2 > 0.
    std::optional<double> period() const;
    // rmin / rlim: below 1 the spring is strained past its limit.
    double strain_margin() const { return rmin / rlim; }
    // A converged evaluation whose rmin lies below rlim.  A failed one
    // shows no radii (rmin 0) and is not called overstrained: it is no
    // spring at all.
    bool overstrained() const { return converged() && rmin < rlim; }

    // Thermal drift.  Every elastic force of the spring is proportional to
    // its modulus, so a relative change alpha*dT of the modulus acts on the
    // boom like a change alpha*dT of the weight's pull along the mass's
    // path, g*cos(ax) per unit mass, the other way.  The mass moves along
    // its path until the restoring force, (2 pi)^2 fr2 per unit mass and cm,
    // takes that up.  The displacement of the mass along its path (the axis
    // of sensitivity) per kelvin, cm/K, positive where the spring lifts it:
    //   alpha * g * cos(ax) / ((2 pi)^2 fr2)
    // (for a vertical axis the familiar alpha*g/omega^2; the rise of the
    // mass is this times cos(ax) once more).  Ordinary spring steel
    // (steel_alpha) at a 15 s period moves the mass by about a centimetre per
    // kelvin; a constant-modulus alloy by some 24 times less.  No value
    // unless fr2 > 0: without a restoring force the mass has no position to
    // drift from.
    std::optional<double> drift_per_kelvin(double alpha = steel_alpha) const;
    // The change of the mass per kelvin that would hold the boom where it
    // is, kp/K: the balanced weight scales with the modulus, mass*alpha.
    double mass_trim_per_kelvin(double alpha = steel_alpha) const;
};

// The frequency evaluation at the given geometry, starting the clamp-force
// solves cold from the load estimate (xki, yki, di).
Evaluation evaluate(const Suspension& s);
// The evaluation on the model of `m`: for Model::legacy evaluate(s) bit for
// bit; for Model::physical physical::evaluate(s, m.instrument, m.numeric)
// in the Evaluation's form (physical::to_evaluation) with its own figures
// in `physical`.
Evaluation evaluate(const Suspension& s, const ModelOptions& m);
// The same with the solves started from a neighbour's evaluation (a sweep's
// or a batch's previous point) where the model's figures do not depend on
// the start: on Model::physical from its clamp load first (when it
// converged on that model), the figures evaluate(s, m)'s to the solve's
// tolerance (physical::evaluate_from); on Model::legacy evaluate(s, m).
Evaluation evaluate_near(const Suspension& s, const Evaluation& neighbour, const ModelOptions& m);

// The spring as a circular arc of length fl from the first clamp, turning
// through 2*wu (convex side upward): the second clamp and the load estimates
// replaced by those of the arc under a pure moment.
Suspension circular_arc(const Suspension& s);

// How the second clamp behaves while a search moves the first.
enum class Shape {
    given,         // the second clamp stays where it is
    circular_arc,  // the spring is the arc of circular_arc(); the second clamp moves with the first
};
inline constexpr std::array<EnumName<Shape>, 2> shape_names = {
    {{Shape::given, "given"}, {Shape::circular_arc, "circular_arc"}}};
constexpr const auto& names_of(Shape) { return shape_names; }

// What a search is given besides its start and target, in one place so that
// each search, design() and the parts built on them take the same.
struct SearchOptions {
    int budget = search_budget;  // passes at most: budget_range
    Shape shape = Shape::given;
    ModelOptions model;  // the model the search evaluates on (legacy by default)
    // Called before each pass, when given: what it throws leaves the search
    // (a caller's deadline, a client gone).  It changes nothing else.
    std::function<void()> checkpoint{};
    // Throws std::invalid_argument naming what is wrong: a budget outside
    // budget_range, a shape or a model none of theirs.
    void validate() const;
};

// One pass of a search: the clamp position at its start and the means over
// its four trial points 0.005 cm around it.
struct SearchPass {
    double xu = 0.0;
    double yu = 0.0;
    double fr2 = 0.0;        // mean fr2, 1/s^2
    double nlin = 0.0;       // mean nlin1, 1/(s^2 cm)
    bool step_taken = true;  // false: no slopes, or a step that is not finite
};

enum class SearchStop {
    converged,     // the stop test holds at the last pass
    budget_spent,  // the passes allowed ran out first
    no_step,       // the last pass could not take a step (no slopes: its solves failed, or not finite)
    unreachable,   // the target cannot be reached from the start (period search)
};
const char* to_string(SearchStop);
inline constexpr std::array<EnumName<SearchStop>, 4> search_stop_names = {{{SearchStop::converged, "converged"},
                                                                           {SearchStop::budget_spent, "budget_spent"},
                                                                           {SearchStop::no_step, "no_step"},
                                                                           {SearchStop::unreachable, "unreachable"}}};
constexpr const auto& names_of(SearchStop) { return search_stop_names; }

struct SearchResult {
    std::vector<SearchPass> passes;
    SearchStop stop = SearchStop::converged;
    Suspension end;           // where the search left the first clamp (and, for an arc, the second)
    Evaluation final;         // the evaluation there, from the load estimates the search carried
    int budget_left = 0;      // the budget after the search (the astatic search always makes one pass)
    long long blf_calls = 0;  // bending-line integrations of the passes and the final evaluation
    // Frequency evaluations made (five clamp-force solves each): four per
    // pass and the final one; a period search for a finite period also
    // evaluates the clamp itself before each pass, five per pass and one.
    int evaluations = 0;
    bool succeeded() const { return stop == SearchStop::converged && final.converged(); }
};

// The astatic search: a damped Newton search of the first clamp (xu, yu)
// for fr2 = 0 and nlin1 = 0.  Each pass evaluates the four corners of a
// square of 0.01 cm about the clamp, forms the means and slopes, and takes
// the Cramer step of the linear model, shortened to at most sqrt(0.1) cm.
// It stops when fr2^2 + nlin1^2 <= 1e-9 (means of the pass) or when
// `budget` passes are spent; it always makes one pass.  With
// Shape::circular_arc the set-up of circular_arc() is applied first.
// Throws std::invalid_argument for options that do not validate().
SearchResult astatic_search(const Suspension& start, const SearchOptions& options);
// The legacy run's: the legacy model, its budget unchecked (what the run's
// shared budget has left; 0 or less still makes the one pass).
SearchResult astatic_search(const Suspension& start, int budget = search_budget, Shape shape = Shape::given);

// The bending line of an evaluated suspension at one of boom_angles (index
// 0 ... 4; 2 is the central position), from the load that evaluation
// solved: the first clamp, the 64 segment midpoints and the end point, in
// cm from the hinge.  Empty when that angle's solve did not converge.
std::vector<Point> bending_line(const Suspension& s, const Evaluation& e, int angle_index = 2);
// The same on the model of `m`: for Model::legacy the above bit for bit;
// for Model::physical physical::bending_line at that boom angle in 65
// segments, solved afresh (e is not needed).  Empty for an index outside
// 0 ... 4.
std::vector<Point> bending_line(const Suspension& s, const Evaluation& e, int angle_index, const ModelOptions& m);
// The same, evaluating first.
std::vector<Point> bending_line(const Suspension& s, double boom_angle = 0.0);

// ---------------------------------------------------------------------------
// Design for a target.
//
// Three figures make a design: the free period T = 1/sqrt(fr2), the weight
// the spring holds, and the strain margin rmin/rlim.  The position of the
// first clamp sets the period: near the astatic point fr2 runs through
// zero within a fraction of a millimetre of clamp travel (the example
// spring spans 10 ... 20 s in about 5 um of xu), so a period is found by a
// search of (xu, yu), not by hand.  The thickness sets the weight and
// leaves the period alone: between given clamps the bending line depends
// on the load only through load/(E*I), so the clamp forces, the spring
// energy and the balanced weight all scale with E*I = em*wi*th^3/12 and
// fr2 = stiffness*g/(weight*arm^2) does not change.  The modulus and the
// width act the same way.  What the thickness also moves is the strain
// limit, rlim = th*280/2 against an rmin set by the geometry: a thicker
// spring holds more and is strained more.

// The stop test of a period search for a finite period T, made on one
// evaluation at the clamp: fr2 within period_tolerance of 1/T^2, relative
// (the period within half that); nlin1 small enough that across the travel
// of the mass over the evaluation's own boom angles, +-0.02 rad times the
// arm (+-0.1 cm at 5 cm), fr2 moves by no more than period_tolerance of
// 1/T^2 either; and a positive weight held there.  1e-3 keeps the period
// to 0.05 %.  The solves leave a scatter of about 1e-10 1/s^2 in fr2 and
// 1e-6 1/(s^2 cm) in nlin1 (two evaluations of one point from different
// load estimates differ by that), so neither bound is taken below ten
// times its scatter.  The nlin1 bound is kept at nlin1_floor at least: up
// to about 30 s the relative bound holds, beyond it the floor does (at
// 100 s the period then stays within 0.5 % across +-0.1 cm), and a finer
// constancy is not something the evaluation resolves.  The fr2 bound,
// period_tolerance / T^2 in 1/s^2, comes down to fr2_floor at
// longest_period, 1000 s: a longer period cannot be told from its
// neighbours, nor from a spring that holds no period at all (fr2 <= 0), so
// such a target is refused as unreachable with the start evaluated only.
inline constexpr double period_tolerance = 1e-3;
inline constexpr double fr2_floor = 1e-9;         // 1/s^2
inline constexpr double nlin1_floor = 1e-5;       // 1/(s^2 cm)
inline constexpr double longest_period = 1000.0;  // s: sqrt(period_tolerance / fr2_floor)

// The searches' tuning, which a caller has no need to set: a period search
// gives the target up as unreachable when period_stale_passes steps in a
// row bring the point no nearer to it than the nearest point so far; the
// thickness solve makes thickness_iterations trials at most.
namespace tuning {
inline constexpr int period_stale_passes = 3;
inline constexpr int thickness_iterations = 60;
}  // namespace tuning

// How far an evaluation is from a finite period T, relative to 1/T^2.
struct PeriodMismatch {
    double fr2 = 0.0;          // (fr2 - 1/T^2) * T^2
    double nlin1 = 0.0;        // nlin1 * 0.02 * mass_arm * T^2: the change of fr2 over the travel
    double fr2_bound = 0.0;    // period_tolerance
    double nlin1_bound = 0.0;  // max(period_tolerance, nlin1_floor * 0.02 * mass_arm * T^2)
    bool weight_held = false;  // the solves converged and the balanced weight is positive
    bool resolved = false;     // 0 < T <= longest_period
    // resolved, weight_held, |fr2| <= fr2_bound and |nlin1| <= nlin1_bound
    // (so fr2 > 0 and the period within period_tolerance / 2).
    bool holds() const;
    // The same, by the results' one predicate name.
    bool succeeded() const { return holds(); }
    // The larger of |fr2| / fr2_bound and |nlin1| / nlin1_bound: at most 1
    // where the test holds; infinite where no weight is held or a figure is
    // not finite.
    double size() const;
};
PeriodMismatch period_mismatch(const Evaluation& e, double period_s, double mass_arm = 5.0);

// The period search: moves the first clamp (xu, yu) until fr2 = 1/T^2 and
// nlin1 = 0, a period T that stays the same over the amplitude.  It is the
// astatic search's scheme: each pass evaluates four trial points 0.005 cm
// about the clamp, takes the slopes of fr2 and nlin1 over the square, and
// makes the Cramer step of the linear model towards the target, shortened
// to at most sqrt(0.1) cm.  For a finite period each pass first evaluates
// the clamp itself and the step starts from those values, not from the
// corners' means (these differ from the point's own values by the
// curvature over the square, which for a finite target is more than the
// stop test allows).  The search stops as soon as the evaluation at the
// clamp holds the stop test above; that evaluation is `final`, and
// `passes` are the passes that moved the clamp (none when the start holds
// the period already; their fr2 and nlin are the corners' means as for
// the astatic search).  Five evaluations per pass and the final one.
// The reasons it stops:
//   converged     the evaluation at `end` holds the period
//   budget_spent  `budget` passes were made first (it makes one pass at
//                 least unless the start holds the period)
//   unreachable   the target cannot be reached from the start: it is
//                 longer than longest_period (no pass is made), a solve at
//                 the clamp or at a trial point gave up, a pass found no
//                 step (no slopes, or not finite), or tuning::period_stale_passes
//                 steps in a row came no nearer (a point that holds no
//                 weight is never nearer), as when the target lies beyond
//                 what the geometry near the start can give (no real
//                 solution nearby).  `end` is then where it gave up.
// period_s = infinity is astatic_search itself, bit for bit: its stop test
// on the means, its passes, its final evaluation.  Throws
// std::invalid_argument for a period_s outside period_range, and with
// SearchOptions for options that do not validate().
SearchResult period_search(const Suspension& start, double period_s, const SearchOptions& options);
// On the legacy model, its budget unchecked as astatic_search's int overload.
SearchResult period_search(const Suspension& start, double period_s, int budget = search_budget,
                           Shape shape = Shape::given);

// How the thickness solve ended.
enum class ThicknessStop {
    converged,     // |mass - mass_kp| <= thickness_rtol * mass_kp
    no_weight,     // the spring holds no positive weight at this geometry: no thickness will
    solve_failed,  // a clamp-force solve gave up
    not_settled,   // tuning::thickness_iterations made without meeting the tolerance
};
const char* to_string(ThicknessStop);
inline constexpr std::array<EnumName<ThicknessStop>, 4> thickness_stop_names = {
    {{ThicknessStop::converged, "converged"},
     {ThicknessStop::no_weight, "no_weight"},
     {ThicknessStop::solve_failed, "solve_failed"},
     {ThicknessStop::not_settled, "not_settled"}}};
constexpr const auto& names_of(ThicknessStop) { return thickness_stop_names; }

inline constexpr double thickness_rtol = 1e-9;

struct ThicknessResult {
    ThicknessStop stop = ThicknessStop::converged;
    Suspension s;           // the input with th found, and the clamp load there as its estimate
    Evaluation evaluation;  // at s
    int evaluations = 0;    // frequency evaluations made, the one at the given thickness included
    bool succeeded() const { return stop == ThicknessStop::converged; }
};

// The thickness at which the balanced weight (mass, from the clamp load)
// equals mass_kp at the same geometry.  The weight grows monotonically
// with th, as th^3 (see above), so the root is kept in a bracket [lo, hi]
// with mass(lo) < mass_kp < mass(hi), starting from lo = 0 where the
// weight vanishes; each trial is the cube-law step th * cbrt(mass_kp/mass)
// from the latest point, or, when that falls outside the bracket, its
// midpoint (or twice lo while no hi is known).  It stops when the weight
// is within a relative thickness_rtol of mass_kp, typically after two
// evaluations.  Each trial starts its solves from the last clamp load
// scaled by the cube of the thickness ratio.  Throws std::invalid_argument
// for a mass_kp outside mass_range (refusal()'s message), and for options
// that do not validate().
ThicknessResult thickness_search(const Suspension& s, double mass_kp);
ThicknessResult thickness_search(const Suspension& s, double mass_kp, const ModelOptions& m);

// A design could not be made of the suspension given; what() says why.
// It is an std::invalid_argument, the library's one kind of refusal of what
// it was given (a caller that tells the two apart catches this first).
struct DesignError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// thickness_search's result, or DesignError naming why no thickness holds
// the mass (std::invalid_argument for a mass outside mass_range, as
// thickness_search).
Suspension thickness_for_mass(const Suspension& s, double mass_kp);
Suspension thickness_for_mass(const Suspension& s, double mass_kp, const ModelOptions& m);

enum class DesignStop {
    converged,           // mass and period both hold at `design`
    rounds_spent,        // design_rounds period searches made first
    mass_unreachable,    // the thickness solve failed (see thickness_stop)
    period_unreachable,  // the period search did not reach the target (see period_stop)
};
const char* to_string(DesignStop);
inline constexpr std::array<EnumName<DesignStop>, 4> design_stop_names = {
    {{DesignStop::converged, "converged"},
     {DesignStop::rounds_spent, "rounds_spent"},
     {DesignStop::mass_unreachable, "mass_unreachable"},
     {DesignStop::period_unreachable, "period_unreachable"}}};
constexpr const auto& names_of(DesignStop) { return design_stop_names; }

// The period searches design() makes at most.
inline constexpr int design_rounds = 4;

// One step of design(), with the figures of the evaluation after it.
struct DesignStep {
    enum class Kind { period, thickness };
    Kind kind = Kind::period;
    int evaluations = 0;                  // frequency evaluations this step made
    double xu = 0.0, yu = 0.0, th = 0.0;  // the suspension after it, cm
    double fr2 = 0.0, nlin1 = 0.0, mass = 0.0;
};
inline constexpr std::array<EnumName<DesignStep::Kind>, 2> design_step_kind_names = {
    {{DesignStep::Kind::period, "period"}, {DesignStep::Kind::thickness, "thickness"}}};
constexpr const auto& names_of(DesignStep::Kind) { return design_step_kind_names; }

struct DesignResult {
    DesignStop stop = DesignStop::converged;
    Suspension design;                                        // the suspension found (or where the alternation stopped)
    Evaluation evaluation;                                    // its evaluation
    int rounds = 0;                                           // thickness solves and period searches, alternated
    long long evaluations = 0;                                // frequency evaluations of all steps
    std::vector<DesignStep> steps;                            // in the order made
    SearchStop period_stop = SearchStop::converged;           // the last period search's
    ThicknessStop thickness_stop = ThicknessStop::converged;  // the last thickness solve's
    double strain_margin() const { return evaluation.strain_margin(); }
    // A design that holds mass and period may still exceed the strain
    // limit: converged says nothing about the strain, this does.
    bool overstrained() const { return evaluation.overstrained(); }
    bool succeeded() const { return stop == DesignStop::converged; }
};

// Alternates period_search (with `budget` passes each) and
// thickness_search, in that order, from `start`.  It stops, converged,
// after a thickness solve whose evaluation also holds the period (the
// period search's stop test); since the thickness does not move the
// period, that is normally the first round: one period search and one
// thickness solve.  Later rounds start the period search from the last
// suspension, where it costs one evaluation if the period still holds.
// For period_s = infinity the astatic search's own convergence stands
// for the period test.  Failures: period_unreachable when a period search
// does not converge, mass_unreachable when a thickness solve fails,
// rounds_spent after design_rounds rounds; `design` is then where it
// stopped (for mass_unreachable: where the period holds).  Throws
// std::invalid_argument for a period_s outside period_range, a mass_kp
// outside mass_range and options that do not validate() (the int overload
// too: a budget outside budget_range).
// With options.shape circular_arc each period search keeps the spring the
// arc of circular_arc(), as the astatic search of option 3 does.
DesignResult design(const Suspension& start, double mass_kp, double period_s, const SearchOptions& options);
DesignResult design(const Suspension& start, double mass_kp, double period_s, int budget = search_budget);

// The sensitivity of the design to one parameter.  Every figure is that
// of the balanced suspension: each evaluation takes the weight that holds
// the boom at its central position at the changed value, as a builder who
// trims the mass after assembly sees it.  (Without that trim the boom
// moves instead, which drift_per_kelvin and travel() describe.)
struct Sensitivity {
    std::string_view name;                      // xu yu wu xo yo wo fl ax th em mass_arm fk
    double step = 0.0;                          // the central-difference step used, in the parameter's unit
    EvalStatus status = EvalStatus::converged;  // solve_failed: a solve at p +- step gave up, dfr2 and dmass NaN
    // false: fr2 changed by no more than fr2_floor (ten times the solves'
    // scatter) over the two steps, so dfr2 and dperiod are given as 0 and
    // the tolerance as infinite.  So it is for th and em, which do not
    // enter fr2 at the balanced weight (see above); wi would be the same.
    bool resolved = true;
    double dfr2 = 0.0;              // d fr2 / dp, 1/s^2 per unit
    std::optional<double> dperiod;  // d T / dp = -dfr2 / (2 fr2^1.5), s per unit; none unless fr2 > 0
    double dmass = 0.0;             // d mass / dp, kp per unit: the trim the change asks for
    // The building tolerance: the change of p, either way, within which the
    // period stays within 10 %.  fr2 is very nearly linear in the
    // parameters over such a change (the period is not), and lengthening
    // the period by 10 % takes fr2 down by 1 - 1/1.1^2 of itself, the
    // tighter side:  (1 - 1/1.21) * fr2 / |dfr2/dp|.  None unless fr2 > 0
    // and the solves converged.
    std::optional<double> tolerance;
};

// The central-difference steps: 1e-4 cm for xu yu xo yo fl mass_arm, 1e-3
// degrees for wu wo ax fk, and 1e-4 of the value for th and em.  fr2 and
// the weight are smooth in each on scales of millimetres and degrees, so
// the truncation error of these steps, about (step/scale)^2, is some 1e-7
// of the derivative, and the scatter of the solves, about 1e-10 1/s^2 in
// fr2, some 1e-7 of the change each step makes at the 15 s design: halving
// the steps moves no resolved derivative by more than 1e-6 of itself.
inline constexpr double length_step = 1e-4;    // cm
inline constexpr double angle_step = 1e-3;     // degrees
inline constexpr double relative_step = 1e-4;  // of th and em

struct Sensitivities {
    Evaluation base;                      // at s itself
    std::vector<Sensitivity> parameters;  // in the order above
    int evaluations = 0;                  // two per parameter and the base
    const Sensitivity* find(std::string_view name) const;
};

struct SensitivityOptions {
    double step_scale = 1.0;  // every step multiplied by this: step_scale_range
    unsigned jobs = 0;        // threads: jobs_range
    ModelOptions model;
    // Throws std::invalid_argument naming what is wrong.
    void validate() const;
};

// Central differences about s, (f(p + h) - f(p - h)) / (2 h), with the
// steps above (times step_scale, to check that a derivative does not
// depend on its step), on `jobs` threads (0: every hardware thread; the
// same figures for any number).  When the base evaluation fails every
// figure is NaN.  Throws std::invalid_argument for options that do not
// validate().
Sensitivities sensitivities(const Suspension& s, const SensitivityOptions& options);
// The same on the legacy model.
Sensitivities sensitivities(const Suspension& s);
Sensitivities sensitivities(const Suspension& s, double step_scale, unsigned jobs = 0);
// The same on the model of `m`.
Sensitivities sensitivities(const Suspension& s, double step_scale, unsigned jobs, const ModelOptions& m);

// One boom position of the travel.
struct TravelPoint {
    double angle = 0.0;  // boom angle from the central position, rad (positive raises the mass)
    EvalStatus status = EvalStatus::converged;
    double fr2 = 0.0;                           // 1/s^2 at that position
    std::optional<double> period;               // s
    double nlin1 = 0.0;                         // 1/(s^2 cm) there
    double mass = 0.0;                          // the weight that holds the boom there, kp
    double xfrc = 0.0, yfrc = 0.0, torq = 0.0;  // clamp load there, kp and kp*cm
};
// The point of the travel at boom angle `angle` that the evaluation of the
// boom turned there gives.
TravelPoint travel_point(double angle, const Evaluation& e);

struct TravelOptions {
    double max_angle = default_travel_angle;  // rad: travel_angle_range
    int points = default_travel_points;       // travel_points_range
    unsigned jobs = 0;                        // threads: jobs_range (the two directions at once)
    Cancelled cancelled;                      // asked before each point, when given
    ModelOptions model;
    // Throws std::invalid_argument naming what is wrong.
    void validate() const;
};

// The period across the boom's travel: at `points` boom angles evenly
// across [-max_angle, +max_angle] (rad; one point: the central position)
// the suspension is evaluated with the boom turned there, as the frequency
// evaluation turns it: the second clamp turned about the hinge and the
// boom's angle against the weight, ax, turned with it.  Each point is
// the boom at rest there with the weight that holds it there, which is
// where a change of the modulus or of the weight by (mass(angle)/mass(0) -
// 1) puts it; so the travel shows how far the boom may drift before the
// period changes by a given fraction.  The point at angle 0 is evaluate(s)
// itself; the others start their solves from the load of their neighbour
// towards the centre.  Throws std::invalid_argument for options that do
// not validate().  The two directions walk at once on `jobs` threads (0:
// every hardware thread; the same points for any number).  `cancelled`,
// when given, is asked on the calling thread before each point (the travel
// then walks there, one direction after the other): once it returns true
// travel stops and returns no points; what it throws leaves travel.
std::vector<TravelPoint> travel(const Suspension& s, const TravelOptions& options);
// The same on the legacy model.
std::vector<TravelPoint> travel(const Suspension& s, double max_angle, int points, unsigned jobs = 0,
                                const std::function<bool()>& cancelled = {});
// The same on the model of `m`.
std::vector<TravelPoint> travel(const Suspension& s, double max_angle, int points, unsigned jobs,
                                const std::function<bool()>& cancelled, const ModelOptions& m);

// The boom at rest turned by any `angle` rad from its central position,
// with the weight that holds it there, on the model of `m`, for a caller
// that turns it by hand (a tuning's root find).  On the legacy model the
// point of travel() at that angle: the centre evaluated and the turned
// boom's solves started from its load (three evaluations, as travel makes
// for two points; one for angle 0).  On the physical model one
// evaluation, physical::evaluate_turned, its solves started from the load
// estimate of s.  `evaluations`, when given, receives the count.
TravelPoint boom_turned(const Suspension& s, double angle, const ModelOptions& m, int* evaluations = nullptr);

// ---------------------------------------------------------------------------
// Many suspensions at once.

// Evaluates every suspension on `jobs` threads (0: every hardware thread);
// the results are in input order and identical to evaluate(s, model) one
// by one on the legacy model; on the physical model each suspension but
// the first of a fixed run of consecutive ones (warm_run of them) is
// solved from the one before it (evaluate_near): the same figures to their
// error estimates, and the same bits on any number of threads.
// `progress`, when given, is called on the calling thread with the count of
// results done so far and the total, as they complete in order.
// `cancelled`, when given, is asked on the calling thread before the first
// evaluation and after each result (after `progress`); once it returns true
// no further suspension is begun, those under way are finished, and the
// result holds the evaluations done so far: the first size() of the input,
// fewer than all of them.  (A deadline, a user's interrupt: whatever the
// caller can look at cheaply.  It is a plain predicate rather than a
// std::stop_token so that a caller can look at its own state, an
// interpreter's signals for one, on its own thread.)  What `progress` or
// `cancelled` throws stops the batch the same way and leaves evaluate_all.
inline constexpr std::size_t warm_run = 8;
struct BatchOptions {
    unsigned jobs = 0;  // threads: jobs_range
    Progress progress;
    Cancelled cancelled;
    ModelOptions model;
    // Throws std::invalid_argument naming what is wrong.
    void validate() const;
};
std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, const BatchOptions& options);
// The same on the legacy model, and on the model of `m`.
std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, unsigned jobs = 0,
                                     const Progress& progress = {}, const Cancelled& cancelled = {});
std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, unsigned jobs, const Progress& progress,
                                     const Cancelled& cancelled, const ModelOptions& m);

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
