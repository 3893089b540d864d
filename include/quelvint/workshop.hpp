// quelvint workshop: the figures and the answers an instrument builder
// needs between a design and a working suspension.  A design whose spring
// holds its strain limit (the width or the thickness solved for it), the
// correction of one adjustment screw after the built instrument has been
// measured, an optimiser of the whole suspension under the builder's
// constraints, and the readouts in workshop units: the hinge clearance,
// the travel in mm, the tolerances in um and millidegrees, the drift in
// mm/K.
//
// Units as in quelvint.hpp (cm, degrees, kp, s) unless a name says
// otherwise (_mm, _um, _mdeg).  Every function is a pure function of its
// arguments.
//
// Every evaluation and search these functions make goes through one ModelCalls:
// a small table of the model's calls.  legacy_model() is today's frequency
// evaluation; a physical model is put in by giving another table, and
// nothing else here changes.
#pragma once

#include <quelvint/clearance.hpp>
#include <quelvint/quelvint.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::workshop {

// ---------------------------------------------------------------------------
// The model's calls.

// A workshop function makes these calls one at a time on its calling
// thread; what a call throws leaves the function as thrown (the optimiser
// keeps its best candidate when it is thrown after the start: see
// optimize()).  A caller that must be able to stop a long function (Python's
// Ctrl-C, a server's deadline) wraps the calls with a check that throws.
struct ModelCalls {
    // The frequency evaluation at the central boom position.
    std::function<Evaluation(const Suspension&)> evaluate;
    // The boom at rest turned by `angle` rad from its central position
    // (positive raises the mass), with the weight that holds it there.
    // `evaluations` receives the frequency evaluations it made.
    std::function<TravelPoint(const Suspension&, double angle, int& evaluations)> evaluate_turned;
    // The search of the first clamp (xu, yu) for a finite period.
    std::function<SearchResult(const Suspension&, double period_s, int budget)> period_search;
    // The thickness that holds a weight at the same geometry.
    std::function<ThicknessResult(const Suspension&, double mass_kp)> thickness_search;
    // The central differences of the balanced suspension (the tolerances).
    std::function<Sensitivities(const Suspension&)> sensitivities;
    // The bending line at boom_angles[angle_index] from the load an
    // evaluation solved (no evaluation of its own).
    std::function<std::vector<Point>(const Suspension&, const Evaluation&, int angle_index)> bending_line;
    // The boom angles whose bending lines the evaluation solves, as indices
    // of boom_angles: the hinge clearance is taken over these.
    std::vector<int> travel_lines;
    // The physical model's instrument (none on the legacy model): what the
    // build sheet describes of the hinge, the mass and the boom.
    std::optional<physical::Instrument> instrument;
};

// The legacy frequency evaluation (quelvint.hpp): model_of(ModelOptions{}).
const ModelCalls& legacy_model();

// The library's table of calls on the model of `m`, each call the
// library's ModelOptions call (bending_line, boom_turned, ...): a model the
// library has is the workshop's with nothing written here.  Throws
// std::invalid_argument for options that do not validate().
ModelCalls model_of(const ModelOptions& m);
// The physical model with the instrument's parts `in` and the default numeric options.
ModelCalls physical_model(const physical::Instrument& in = {});

// The strain limit and the temperature coefficient of a spring material.
// strain_reciprocal 0 (the default) is the model's own limit, the one its
// evaluations' rlim is taken with: 1/quelvint::strain_reciprocal on the
// legacy model, the instrument's strain_limit on the physical one.
struct SpringFigures {
    double strain_reciprocal = 0.0;  // permitted bending strain 1/this; 0: the model's
    double alpha = steel_alpha;      // modulus per kelvin, 1/K
};

// The smallest radius the strain limit permits for the evaluation e of a
// spring of thickness th: th * strain_reciprocal / 2, or e.rlim with the
// model's own limit.
double strain_rlim(const Evaluation& e, double th, const SpringFigures& m = {});
// rmin / that radius.
double strain_margin(const Evaluation& e, double th, const SpringFigures& m = {});

// ---------------------------------------------------------------------------
// Readouts.

// The least distance between the hinge (the origin) and the spring's
// bending lines at the boom angles of the evaluation (its travel lines),
// quelvint/clearance.hpp's nearest_to_hinge over the model's lines; no line
// when the evaluation failed.
using quelvint::default_min_clearance;
using quelvint::HingeClearance;
HingeClearance hinge_clearance(const Suspension& s, const Evaluation& e, const ModelCalls& model = legacy_model());

// The travel of the mass within which the period stays within +-band of its
// central value, from the evaluation's own expansion of fr2 along the mass
// position x (cm at the mass):  fr2(x) = fr2 + nlin1 x + nlin2 x^2 / 2,
// fitted over +-0.02 rad of the boom.  The band in the period is
// 1/(1+band)^2 ... 1/(1-band)^2 in fr2/fr2(0).  Each side is the least
// |x| at which fr2(x) leaves that range; infinite when it does not (a
// linear or flat side).  NaN sides unless fr2 > 0.
inline constexpr double default_period_band = 0.1;
struct TravelBand {
    double low_mm = 0.0;   // towards lower mass positions (negative boom angles), mm, <= 0
    double high_mm = 0.0;  // mm, >= 0
    double width_mm() const { return high_mm - low_mm; }
    double band = default_period_band;  // the band of the period it was taken within
};
TravelBand travel_band(const Evaluation& e, double band = default_period_band);

// A building tolerance in workshop units: lengths in um, angles in
// millidegrees, the modulus in kp/cm^2 (workshop_unit()).
struct Tolerance {
    std::string_view name;
    // "um", "mdeg" or "kp/cm^2": the workshop unit of the parameter's unit
    // column (workshop_unit(name)), "" for a name that is no parameter.
    std::string_view unit() const;
    double value = 0.0;     // +- this keeps the period within 10 %; infinite when not resolved
    double per_unit = 0.0;  // d period / d p, s per unit of `unit`
    double dmass_g = 0.0;   // the re-trim per unit of `unit`, g
};
// The unit and the factor from the parameter's own unit to it.
struct WorkshopUnit {
    std::string_view unit;
    double factor = 1.0;
};
// The workshop's unit of a unit of the parameter table's unit column: um for
// cm, mdeg for degrees; any other (kp/cm^2, kp, kp*cm) as it is.
WorkshopUnit workshop_unit_of(std::string_view table_unit);
// That of a parameter of suspension_parameters, from its unit column;
// std::invalid_argument for a name that is none of them.
WorkshopUnit workshop_unit(std::string_view parameter);

struct Readouts {
    Evaluation evaluation;
    double strain_margin = 0.0;
    HingeClearance clearance;
    TravelBand travel;
    std::vector<Tolerance> tolerances;  // in the order of Sensitivities
    double drift_mm_per_K = 0.0;        // of the mass along its path, with the material's alpha
    double mass_trim_g_per_K = 0.0;     // the re-trim that holds the boom, g/K
    int evaluations = 0;
    const Tolerance* find(std::string_view name) const;
};
Readouts readouts(const Suspension& s, const SpringFigures& material = {}, const ModelCalls& model = legacy_model());
// The same from the sensitivities about s already found on that model
// (`sens`, whose evaluations the readouts count as theirs).
Readouts readouts(const Suspension& s, const Sensitivities& sens, const SpringFigures& material,
                  const ModelCalls& model);

// ---------------------------------------------------------------------------
// Strain-aware design.

// The unknown of the spring's section.
enum class Unknown {
    thickness,  // the width is given: solve the thickness for the weight
    width,      // the thickness is given (a stock strip gauge): solve the width
    section,    // both: the thickest spring the margin permits, the width that then holds the weight
};
const char* to_string(Unknown);
inline constexpr std::array<EnumName<Unknown>, 3> unknown_names = {
    {{Unknown::thickness, "thickness"}, {Unknown::width, "width"}, {Unknown::section, "section"}}};
constexpr const auto& names_of(Unknown) { return unknown_names; }
inline constexpr std::array<Unknown, 3> unknowns = values_of(unknown_names);

struct DesignRequest {
    double mass_kp = 0.0;
    double period_s = 0.0;
    double min_strain_margin = 1.0;
    Unknown unknown = Unknown::thickness;
    SpringFigures material = {};
    int budget = search_budget;  // passes of each period search
    // When the spring is overstrained: search the spring length that
    // would hold the margin (a design at each trial length).
    bool mend_length = true;
};

// What would mend an overstrained design at the same period and weight.
// At a fixed geometry the margin goes as 1/th and the weight as wi*th^3:
// the thickness that holds the margin is th*margin/min_margin, and the
// width that then holds the weight wi*(min_margin/margin)^3 (for a margin
// of 1: wi*mass/masslim).  The length moves the geometry: each trial is a
// new design (period search and the section solve).
struct Mend {
    double thickness = 0.0;        // cm: the thickest spring that holds the margin ...
    double width = 0.0;            // cm: ... and the width at which it holds the weight
    std::optional<double> length;  // cm: a length that holds the margin with the unknown solved as asked
    Suspension at_length;          // the design at that length
    std::string length_note;       // what the length search found when no length did
    int evaluations = 0;
};

enum class DesignOutcome {
    converged,           // period, weight and margin all hold
    overstrained,        // period and weight hold, the margin does not: see mend
    period_unreachable,  // the period search did not reach the period
    mass_unreachable,    // the section solve could not hold the weight
    bad_request,         // a requirement is not a positive finite number
};
const char* to_string(DesignOutcome);
inline constexpr std::array<EnumName<DesignOutcome>, 5> design_outcome_names = {
    {{DesignOutcome::converged, "converged"},
     {DesignOutcome::overstrained, "overstrained"},
     {DesignOutcome::period_unreachable, "period_unreachable"},
     {DesignOutcome::mass_unreachable, "mass_unreachable"},
     {DesignOutcome::bad_request, "bad_request"}}};
constexpr const auto& names_of(DesignOutcome) { return design_outcome_names; }

struct StrainDesign {
    DesignOutcome outcome = DesignOutcome::converged;
    Suspension suspension;  // the design (where it stopped when it failed)
    Evaluation evaluation;
    double strain_margin = 0.0;  // with the material's strain limit
    std::optional<Mend> mend;    // when overstrained
    std::string message;         // for a failure: the requirement not met, by how much, the remedy
    long long evaluations = 0;
    bool succeeded() const { return outcome == DesignOutcome::converged; }
};
StrainDesign strain_design(const Suspension& start, const DesignRequest& request,
                           const ModelCalls& model = legacy_model());

// ---------------------------------------------------------------------------
// Tuning a built suspension.

// The one adjustment the builder makes.
enum class Knob {
    ax,  // the frame's tilt: the axis of sensitivity, degrees
    xu,
    yu,  // the first clamp, one coordinate, cm
    xo,
    yo,        // the second clamp, one coordinate, cm
    mass_arm,  // the mass moved along the boom, its weight kept, cm
    trim,      // a trim weight added at the mass, kp: the boom moves to rest elsewhere
};
const char* to_string(Knob);
inline constexpr std::array<EnumName<Knob>, 7> knob_names = {{{Knob::ax, "ax"},
                                                              {Knob::xu, "xu"},
                                                              {Knob::yu, "yu"},
                                                              {Knob::xo, "xo"},
                                                              {Knob::yo, "yo"},
                                                              {Knob::mass_arm, "mass_arm"},
                                                              {Knob::trim, "trim"}}};
constexpr const auto& names_of(Knob) { return knob_names; }
inline constexpr std::array<Knob, 7> knobs = values_of(knob_names);
std::optional<Knob> knob_from(std::string_view name);
// The unit a knob's change is shown in: its parameter's, and grams for the
// trim weight (kp).
WorkshopUnit workshop_unit(Knob knob);

// What the builder would read for an as-built error of one knob: the
// suspension `built` with that knob off by `error`.  centred: the weight
// trimmed so that the boom sits at its central position (the period read
// there); otherwise the weight kept as `built` holds it at the centre and
// the boom at rest wherever that puts it.  For Knob::trim the error is a
// weight off the balanced one (the boom never centred by it).
struct Reading {
    bool found = false;            // false: no rest position, or a solve gave up
    std::optional<double> period;  // s
    double fr2 = 0.0;
    double offset_mm = 0.0;  // the boom's rest position, mm at the mass (0 when centred)
    double weight_kp = 0.0;  // the weight on the boom
    int evaluations = 0;
    std::string message;
    bool succeeded() const { return found; }  // the results' one predicate (found: its older name)
};
Reading reading(const Suspension& built, Knob knob, double error, bool centred,
                const ModelCalls& model = legacy_model());

struct TuneRequest {
    double measured_period = 0.0;                        // s
    std::optional<double> target_period = std::nullopt;  // s; default: the period of `built`
    Knob knob = Knob::ax;
    bool centred = true;  // the measured period was read with the boom trimmed to its centre
};

enum class TuneOutcome {
    tuned,        // the check by re-evaluation reads the target
    unexplained,  // no error of this knob explains the measured period
    unreachable,  // this knob cannot bring the instrument to the target
    bad_request,
};
const char* to_string(TuneOutcome);
inline constexpr std::array<EnumName<TuneOutcome>, 4> tune_outcome_names = {
    {{TuneOutcome::tuned, "tuned"},
     {TuneOutcome::unexplained, "unexplained"},
     {TuneOutcome::unreachable, "unreachable"},
     {TuneOutcome::bad_request, "bad_request"}}};
constexpr const auto& names_of(TuneOutcome) { return tune_outcome_names; }

struct Tuning {
    TuneOutcome outcome = TuneOutcome::tuned;
    Knob knob = Knob::ax;
    double target_period = 0.0;
    // The instrument as the measurement explains it: `built` with the
    // knob's field off by `error` (for trim: the weight off by it).
    double error = 0.0;
    Suspension as_built;
    // The correction: the change of the knob that brings the as-built
    // instrument to the target (cm, degrees, or kp for trim), found on fr2:
    // first (fr2_target - fr2_measured) / (d fr2 / dp) at the balanced
    // suspension, then refined by re-evaluation (secant on fr2).
    double linear_correction = 0.0;
    double correction = 0.0;
    double dfr2 = 0.0;      // d fr2 / d knob at `built` (1/s^2 per unit)
    Suspension suspension;  // tuned: as_built with the knob's field changed by the correction
    // The weight to add after the turn so that the boom sits at its centre
    // again, kp (0 for trim: the trim is the weight), and, when the builder
    // does not, where the boom then rests and what it reads there.
    double retrim = 0.0;
    Reading untrimmed;
    Reading check;  // the tuned suspension read as the target assumes (re-trimmed; for trim: at rest)
    int evaluations = 0;
    std::string message;
    bool succeeded() const { return outcome == TuneOutcome::tuned; }
};
Tuning tune(const Suspension& built, const TuneRequest& request, const ModelCalls& model = legacy_model());

// The reverse question for every knob: the as-built error of each that the
// measured period would mean (the error alone, all else as built).
struct AsBuiltError {
    Knob knob = Knob::ax;
    bool found = false;
    double error = 0.0;
    Reading check;  // reading(built, knob, error, centred)
    std::string message;
    bool succeeded() const { return found; }  // the results' one predicate (found: its older name)
};
std::vector<AsBuiltError> as_built_errors(const Suspension& built, double measured_period, bool centred,
                                          const ModelCalls& model = legacy_model());

// ---------------------------------------------------------------------------
// The design optimiser.

struct Range {
    double lo = 0.0;
    double hi = 0.0;
};

// What the optimiser maximises.
enum class Objective {
    tolerance,  // the least building tolerance, in um and mdeg (xu yu xo yo fl, wu wo ax)
    travel,     // the travel within +-period_band of the period, mm
    both,       // their product (sum of logarithms)
    custom,     // OptimizeRequest::custom
};
const char* to_string(Objective);
inline constexpr std::array<EnumName<Objective>, 4> objective_names = {{{Objective::tolerance, "tolerance"},
                                                                        {Objective::travel, "travel"},
                                                                        {Objective::both, "both"},
                                                                        {Objective::custom, "custom"}}};
constexpr const auto& names_of(Objective) { return objective_names; }
// The objectives a request names by a word (custom is a function).
inline constexpr std::array<Objective, 3> objectives = {Objective::tolerance, Objective::travel, Objective::both};

// The choice among `choices` (unknowns, knobs, objectives) that to_string
// names `word`, or none.
template <class Choice, std::size_t N>
std::optional<Choice> choice_from(const std::array<Choice, N>& choices, std::string_view word) {
    for (const Choice c : choices)
        if (word == to_string(c)) return c;
    return std::nullopt;
}
// Their words for a message: "thickness", "width" or "section".
template <class Choice, std::size_t N>
std::string choices_text(const std::array<Choice, N>& choices) {
    std::string all;
    for (std::size_t i = 0; i < N; ++i)
        all += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + '"' + to_string(choices[i]) + '"';
    return all;
}

// One candidate suspension as the optimiser assesses it.
struct Candidate {
    Suspension suspension;  // with the first clamp searched and the section solved
    Evaluation evaluation;
    bool period_held = false;
    double strain_margin = 0.0;
    double clearance = 0.0;        // cm
    double least_tolerance = 0.0;  // in um or mdeg (which: least_tolerance_of)
    std::string_view least_tolerance_of;
    double travel_mm = 0.0;  // the travel band's width
    double objective = 0.0;  // the value maximised
    int evaluations = 0;
    std::string message;  // why the period or the section did not hold
};

struct OptimizeProgress {
    int candidates = 0;
    long long evaluations = 0;
    double seconds = 0.0;
    double best_objective = 0.0;  // of the best candidate that meets every constraint (NaN: none yet)
    const Candidate* last = nullptr;
};

struct OptimizeRequest {
    double mass_kp = 0.0;
    double period_s = 0.0;
    double min_strain_margin = 1.0;
    double min_clearance = default_min_clearance;  // cm
    SpringFigures material = {};
    Unknown unknown = Unknown::thickness;  // the section's unknown (section: the margin is then met by the width)
    // The free fields and their ranges: any of wu xo yo wo fl fk ax mass_arm
    // (and wi, th where the unknown leaves them free).  xu and yu are set
    // by the period search at every candidate; a range given for them, or
    // for the solved wi or th, is a constraint on the result.
    std::map<std::string, Range, std::less<>> bounds;
    Objective objective = Objective::both;
    std::function<double(const Candidate&)> custom;  // maximised, for Objective::custom
    double period_band = default_period_band;
    int max_candidates = 400;
    double max_seconds = 120.0;
    double xtol = 1e-4;  // relative to each range
    // Called after each candidate; returning false stops the run (the best so far is kept).
    std::function<bool(const OptimizeProgress&)> progress;
    int budget = search_budget;
};

struct Slack {
    std::string name;    // strain_margin, clearance, or a field's range
    double value = 0.0;  // at the optimum
    double bound = 0.0;
    double slack = 0.0;                              // positive: held with that much to spare (in the value's unit)
    bool succeeded() const { return slack >= 0.0; }  // the constraint holds: the results' one predicate
    bool holds() const { return succeeded(); }       // the same (its older name)
};

struct Move {
    std::string name;
    double from = 0.0, to = 0.0;
};

enum class OptimizeOutcome {
    optimised,    // a candidate meeting every constraint was found
    infeasible,   // none was: the slacks of the best candidate say which constraint and by how much
    bad_request,  // an unknown field, an empty range, a start outside a range
};
const char* to_string(OptimizeOutcome);
inline constexpr std::array<EnumName<OptimizeOutcome>, 3> optimize_outcome_names = {
    {{OptimizeOutcome::optimised, "optimised"},
     {OptimizeOutcome::infeasible, "infeasible"},
     {OptimizeOutcome::bad_request, "bad_request"}}};
constexpr const auto& names_of(OptimizeOutcome) { return optimize_outcome_names; }

// Why the optimiser stopped.
enum class OptimizeStop {
    xtol,            // the step fell below xtol
    settled,         // the objective settled
    max_candidates,  // max_candidates assessed
    max_seconds,     // max_seconds spent
    stopped,         // the optimiser stopped for another reason of its own
    progress,        // the progress callback said stop
    gave_up,         // the optimiser failed (OptimizeResult::message says why)
    nothing_free,    // no field is free: the start assessed only
};
inline constexpr std::array<EnumName<OptimizeStop>, 8> optimize_stop_names = {{
    {OptimizeStop::xtol, "xtol", "the step fell below xtol"},
    {OptimizeStop::settled, "settled", "the objective settled"},
    {OptimizeStop::max_candidates, "max_candidates", "max_candidates assessed"},
    {OptimizeStop::max_seconds, "max_seconds", "max_seconds spent"},
    {OptimizeStop::stopped, "stopped", "the optimiser stopped"},
    {OptimizeStop::progress, "progress", "stopped by the progress callback"},
    {OptimizeStop::gave_up, "gave_up", "the optimiser gave up"},
    {OptimizeStop::nothing_free, "nothing_free", "no field is free: the start assessed only"},
}};
constexpr const auto& names_of(OptimizeStop) { return optimize_stop_names; }
inline const char* to_string(OptimizeStop s) { return name_in(names_of(s), s); }
// What the stop means, in words: "the step fell below xtol", ...
inline const char* describe(OptimizeStop s) { return text_in(names_of(s), s); }

struct OptimizeResult {
    OptimizeOutcome outcome = OptimizeOutcome::optimised;
    Suspension suspension;  // the best candidate's
    Candidate best;
    Candidate start;  // the start assessed the same way
    std::vector<Slack> slacks;
    std::vector<Move> moved;  // the free fields, xu yu and the solved section: start -> result
    int candidates = 0;
    long long evaluations = 0;
    double seconds = 0.0;
    OptimizeStop stop = OptimizeStop::nothing_free;  // why the optimiser stopped
    std::string message;                             // for infeasible and bad_request; for gave_up, why it did
    bool succeeded() const { return outcome == OptimizeOutcome::optimised; }
};

// Assesses one candidate as the optimiser does: the period search from the
// suspension's first clamp, the section solved by the laws of the section
// (weight as wi*th^3, margin as 1/th) from that evaluation, the clearance,
// the tolerances and the travel band.
Candidate assess(const Suspension& s, const OptimizeRequest& request, const ModelCalls& model = legacy_model());

// Constrained derivative-free optimisation (COBYLA of NLopt) over the
// bounded fields, each scaled to its range.  What a model's call or the
// custom objective throws (a caller's cancellation, a deadline) stops the
// run: at the start it leaves optimize() as thrown; later the candidate
// under way is dropped and the best so far is the result, its stop
// beginning "the optimiser gave up".
OptimizeResult optimize(const Suspension& start, const OptimizeRequest& request,
                        const ModelCalls& model = legacy_model());

// ---------------------------------------------------------------------------
// The build sheet.

struct SheetOptions {
    double screw_pitch_mm = 0.5;   // the clamps' adjusting screws (M3)
    double tilt_lever_mm = 100.0;  // the frame's levelling screw from the line it tilts about
    SpringFigures material = {};
    std::string title = "leaf-spring suspension";
};

// One adjusting screw: what a turn of it does.
struct ScrewTurn {
    Knob knob = Knob::xu;          // xu yu xo yo ax
    double per_turn = 0.0;         // the knob's change per turn, cm or degrees
    double period_per_turn = 0.0;  // s, from d T / d p
    double retrim_g_per_turn = 0.0;
    double turns_per_tolerance = 0.0;  // the building tolerance in turns
};

struct BuildSheet {
    std::string svg;          // one A4 page, in mm: printed at 100 % the drawing is to its scale
    int scale = 1;            // the drawing at 1:scale (1 where it fits the page)
    double arc_radius = 0.0;  // cm: the unloaded spring formed to a circular arc of this radius ...
    double arc_chord = 0.0;   // cm: ... whose ends lie this far apart
    Readouts readouts;
    std::vector<ScrewTurn> screws;
};

// A printable page for a finished design: the suspension drawn (1:1 where
// it fits an A4 page, else at the least whole reduction that does) with its
// clamp positions and angles, the spring blank (length, width, thickness)
// and the unloaded curvature as an arc radius with a template curve at 1:1,
// the mass and its arm, the tolerances, each screw's effect per turn, the
// drift.  Empty svg when the design does not evaluate.
BuildSheet build_sheet(const Suspension& s, const SheetOptions& options = {}, const ModelCalls& model = legacy_model());

// ---------------------------------------------------------------------------
// The requests' limits, and their checks.
//
// Each limit of what the workshop's calls take is written here once;
// validate() checks a request against them and throws quelvint::Refusal
// (an std::invalid_argument naming the field and what it may be), as the
// library's options do.  strain_design(), tune(), optimize() and
// build_sheet() call it first; the front ends (the HTTP API, Python, design
// files) call it, or read these ranges, and report its message.  (The
// outcomes bad_request are kept for records that hold them; no call
// returns them.)

// The period a design or an optimisation is made for, s: finite.
inline constexpr quelvint::Range workshop_period_range{
    "period_s", "the target period", "s", 0.0, std::numeric_limits<double>::infinity(), true, true, ""};
// The least strain margin a design or a candidate must hold.
inline constexpr quelvint::Range strain_margin_range{"min_strain_margin",
                                                     "the least strain margin",
                                                     "",
                                                     0.0,
                                                     std::numeric_limits<double>::infinity(),
                                                     true,
                                                     true,
                                                     "1: the strain limit itself"};
// The least hinge clearance a candidate must hold, cm.
inline constexpr quelvint::Range min_clearance_range{
    "min_clearance", "the least hinge clearance", "cm", 0.0, std::numeric_limits<double>::infinity(), false, true, ""};
// SpringFigures::strain_reciprocal.
inline constexpr quelvint::Range strain_reciprocal_range{"strain_reciprocal",
                                                         "the material's strain reciprocal",
                                                         "",
                                                         0.0,
                                                         std::numeric_limits<double>::infinity(),
                                                         false,
                                                         true,
                                                         "0: the model's own limit"};
// The band of the period the travel is taken within (OptimizeRequest::period_band).
inline constexpr quelvint::Range period_band_range{"period_band", "the period band", "", 0.0, 1.0, true, true, "",
                                                   true};
// The candidates one optimisation assesses at most, and its time.
inline constexpr quelvint::Range max_candidates_range{
    "max_candidates", "the count of candidates", "candidates", 1.0, 1'000'000.0, false, true, ""};
inline constexpr quelvint::Range max_seconds_range{
    "max_seconds", "the optimiser's time", "s", 0.0, std::numeric_limits<double>::infinity(), true, true, ""};
inline constexpr quelvint::Range xtol_range{"xtol", "the step tolerance",    "", 0.0, 1.0, true,
                                            true,   "relative to each range"};
// A measured or target period of a tuning, s: up to longest_period (a
// longer one cannot be told from its neighbours), and one whose frequency
// 1/T^2 is a finite number.
inline constexpr quelvint::Range tune_period_range{"measured_period", "the period", "s",  0.0,
                                                   longest_period,    true,         true, ""};
// The build sheet's screws, mm.
inline constexpr quelvint::Range screw_pitch_range{
    "screw_pitch_mm", "the screws' pitch", "mm", 0.0, std::numeric_limits<double>::infinity(), true, true, ""};
inline constexpr quelvint::Range tilt_lever_range{
    "tilt_lever_mm", "the levelling screw's lever", "mm", 0.0, std::numeric_limits<double>::infinity(), true, true, ""};

// Each throws quelvint::Refusal for the first limit the request breaks.
// A design's start needs a positive thickness and width; an optimisation's
// bounds each name a field that may be free or is a result, a finite,
// non-empty range whose span a double holds, and the start inside the
// range of each free field.
void validate(const SpringFigures& material);
void validate(const DesignRequest& request, const Suspension& start);
void validate(const TuneRequest& request);
void validate(const OptimizeRequest& request, const Suspension& start);
void validate(const SheetOptions& options);

// Whether an optimisation may free the field `name` with this unknown, and
// whether it is one of its results (xu, yu and the solved section), on
// which a range is a constraint.
bool may_free(std::string_view name, Unknown unknown);
bool is_result(std::string_view name, Unknown unknown);

}  // namespace quelvint::workshop
