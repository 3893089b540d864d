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
#include <quelvint/physical.hpp>
#include <quelvint/quelvint.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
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
    // The spring's and the frame's materials, for the drift with their
    // expansions (temperature_readouts(); the spring's modulus coefficient
    // is `alpha`, which wins over the material's): with both named the
    // readouts' drift is the frame-inclusive one.  None: the modulus alone.
    std::optional<physical::Material> spring_material = std::nullopt, frame_material = std::nullopt;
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
// The least distance between the spring's bending lines (the same lines)
// and the strips of the model's crossed flexure, quelvint/clearance.hpp's
// nearest_to_strips; not found without a flexure or a line.
using quelvint::default_min_flexure_clearance;
using quelvint::FlexureClearance;
FlexureClearance flexure_clearance(const Suspension& s, const Evaluation& e, const ModelCalls& model = legacy_model());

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
    // With the tuning knob (Readouts::tuning): +- this error of the parameter
    // the knob within its range brings back to the period (in `unit`;
    // infinite where the period does not move with the parameter, 0 where it
    // does not move with the knob) ...
    double tunable = 0.0;
    // ... and the knob's change that brings back one unit of the error, in
    // the knob's workshop unit (mdeg, um) per `unit`: -(d fr2/dp)/(d fr2/d knob).
    double knob_per_unit = 0.0;
};

// The knob the builder turns to bring a built instrument to its period, and
// its range: the change from the design's setting either way, in the knob's
// own unit (degrees for the tilt, cm for a clamp or the mass arm).  The
// tunable tolerances are for it.  (Knob is declared with the tuning below;
// Knob{} is the tilt, ax.)
enum class Knob;
inline constexpr double default_tilt_range = 0.2;  // degrees either way: a frame's levelling screw
struct TuningKnob {
    Knob knob{};
    double low = -default_tilt_range;
    double high = default_tilt_range;
    // Throws std::invalid_argument unless the knob is a field the
    // sensitivities differentiate (not the trim weight) and low <= 0 <= high
    // are finite.
    void validate() const;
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

// The frame-inclusive temperature figures of a design: the physical model's
// drift and window (physical::temperature_window, the boom free under the
// weight of the design temperature, with the re-centred view beside it),
// and what would null the drift.  Every drift is linear in each coefficient
// (the modulus's, the spring's and the frame's expansions) to first order,
// so each null is exact to the central difference at +-1 K.
//
// The null that widens the window is the boom's: where the spring's torque
// keeps pace with the weight's, the rest position stays, and with it the
// period's change through the boom's travel (nlin1 times the drift, which
// dominates an astatic suspension's).  What is left of the period's drift
// there is the re-centred view's, which the modulus's coefficient leaves
// alone (the re-trimmed weight scales with the modulus as the stiffness
// does) and only the expansions move.  A coefficient that nulled the
// boom-free period's linear drift instead would leave the boom drifting and
// the window narrower than with none.
inline constexpr double default_temperature_travel_cm = 0.1;  // +-1 mm at the mass
// A null past this, 1/K, is none: no material's coefficient comes near.
inline constexpr double max_coefficient = 1e-2;
struct TemperatureReadouts {
    physical::Material spring, frame;  // as used: the spring's modulus_tc the one evaluated with
    double travel_cm = default_temperature_travel_cm;
    physical::TemperatureWindow window;
    // The spring's modulus coefficient (1/E) dE/dT, 1/K, that nulls the
    // boom's drift (drift_per_kelvin, the boom free) in this frame ...
    double compensating_modulus_tc = std::numeric_limits<double>::quiet_NaN();
    // ... the frame's expansion, 1/K, that nulls it for this spring ...
    double compensating_frame_expansion = std::numeric_limits<double>::quiet_NaN();
    // ... and the frame's expansion that nulls the re-centred period's drift
    // (recentred_period_per_kelvin) for this spring.
    double recentred_compensating_frame_expansion = std::numeric_limits<double>::quiet_NaN();
};
struct Readouts {
    Evaluation evaluation;
    double strain_margin = 0.0;
    HingeClearance clearance;
    TravelBand travel;
    std::vector<Tolerance> tolerances;  // in the order of Sensitivities
    double drift_mm_per_K = 0.0;        // of the mass along its path, with the material's alpha
    double mass_trim_g_per_K = 0.0;     // the re-trim that holds the boom, g/K
    int evaluations = 0;
    TuningKnob tuning;  // the knob and range of the tolerances' tunable figures
    const Tolerance* find(std::string_view name) const;
    // With the spring's and the frame's materials named (SpringFigures):
    // the frame-inclusive figures (both views and what nulls the drift),
    // and then drift_mm_per_K is the boom-free view's drift with the
    // expansions and mass_trim_g_per_K the re-centred view's re-trim.
    std::optional<TemperatureReadouts> temperature = std::nullopt;
    // The clamps' compliance (physical::Instrument::clamp_length, the extra
    // free length at each clamp): the period's change per cm of it, s/cm,
    // at the instrument's clamp_length, and per thickness of the spring, s
    // per th; NaN on the legacy model, which has no clamps' compliance.
    double clamp_period_per_cm = std::numeric_limits<double>::quiet_NaN();
    double clamp_period_per_thickness = std::numeric_limits<double>::quiet_NaN();
    // The clearance to the crossed flexure's strips, beside `clearance` (to
    // the hinge axis); not found without a flexure.
    FlexureClearance flexure_clearance;
    // What lies past the range the design or the model holds in: each text
    // names the figure and what would bring the design back into range
    // (readout_warnings below).
    std::vector<std::string> warnings;
};
// The tunable tolerances in words, for a page: "with the tilt (ax) within
// -200 to +200 mdeg of its setting, it brings back: xu +-3.24 um (61.7 mdeg
// per um), ...", in lines of at most about `width` characters.
std::vector<std::string> tunable_lines(const Readouts& r, std::size_t width = 110);
// `tuning`: the knob of the tunable tolerances (std::invalid_argument
// unless it validates).
Readouts readouts(const Suspension& s, const SpringFigures& material = {}, const ModelCalls& model = legacy_model(),
                  const TuningKnob& tuning = {});
// The same from the sensitivities about s already found on that model
// (`sens`, whose evaluations the readouts count as theirs).
Readouts readouts(const Suspension& s, const Sensitivities& sens, const SpringFigures& material,
                  const ModelCalls& model, const TuningKnob& tuning = {});

// ---------------------------------------------------------------------------
// The readouts' warnings.

// The flexure's load figure (physical::Result::flexure_load, |hinge force| /
// strips * L^2/(E I)) up to which its unloaded stiffness holds: the strips'
// stiffness moves with the load by a fraction of order this figure.
inline constexpr double max_flexure_load = 1.0;

// The warnings of the readouts `r` of `s` on `model`, made from the
// readouts' own figures (every other member filled in), one text each in the
// order of the checks: the flexure's load past max_flexure_load (its
// unloaded stiffness), a spring wider than it is long, the hinge and the
// flexure clearance below their least values.  readouts() sets them.
std::vector<std::string> readout_warnings(const Suspension& s, const Readouts& r, const ModelCalls& model);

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
    // The margin held over the travel band (band_margins), not only at the
    // central position: the section solved for the least of them.
    bool hold_band = true;
    // When the solved width is past sensible_width_to_length of the length:
    // search the length, the curvature and the mass arm that would bring it
    // there (a design at each trial value).
    bool mend_proportions = true;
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

// The strain margin where the instrument works: at the central position
// and with the boom at rest at either end of the travel band the readouts
// report (travel_band(e): the period within 10 %), each the peak strain of
// that bending line (rmin of the suspension with its second clamp turned
// about the hinge by the boom's angle: the line between the clamps does not
// depend on the weight that holds the boom there).  A side of the band
// without an end is taken at the evaluation's own angle, boom_angles[0].
struct BandMargins {
    double centre = 0.0;
    double low = 0.0;   // at the band's low end (the mass lowered), NaN where that line did not solve
    double high = 0.0;  // at its high end
    double low_angle = 0.0, high_angle = 0.0;  // rad, the boom turned to the band's ends
    double least() const;                      // of the three (NaN when one of them is)
};
// The suspension s with its boom turned by `angle` rad about the hinge: the
// second clamp (xo, yo, wo) turned with it.
Suspension boom_turned_by(const Suspension& s, double angle);
BandMargins band_margins(const Suspension& s, const Evaluation& e, const SpringFigures& material = {},
                         const ModelCalls& model = legacy_model());

// Sensible proportions: a leaf no wider than it is long.  Wider, it bends
// across as much as along (its anticlastic curvature spans the whole width
// and the clamps hold its edges flat), and the beam's laws the section is
// solved by no longer describe it; a strip is cut from stock lengthwise.
inline constexpr double sensible_width_to_length = 1.0;

// A field that alone brings a solved width to sensible proportions, the
// rest of the design as asked: the value, and the design there.
struct ProportionsFix {
    std::string field;  // "fl", "fk" or "mass_arm"
    double value = 0.0;
    double width = 0.0;          // cm, at that value
    double strain_margin = 0.0;  // there (least over the band)
    Suspension at;
};
struct Proportions {
    double width_to_length = 0.0;  // wi / fl of the design
    std::vector<ProportionsFix> fixes;
    std::string note;  // the fields that found no such value, and why
    int evaluations = 0;
};

struct StrainDesign {
    DesignOutcome outcome = DesignOutcome::converged;
    Suspension suspension;  // the design (where it stopped when it failed)
    Evaluation evaluation;
    double strain_margin = 0.0;  // with the material's strain limit (with hold_band the least over the band)
    std::optional<Mend> mend;    // when overstrained
    std::string message;         // for a failure: the requirement not met, by how much, the remedy
    long long evaluations = 0;
    bool succeeded() const { return outcome == DesignOutcome::converged; }
    BandMargins band;                        // the margin over the travel band
    std::optional<Proportions> proportions;  // when the solved width is past sensible proportions
    std::string warning;                     // for a design that holds: the proportions past sense, and the remedy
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
    yield,      // the fraction of builds a knob brings back (yield_objective() makes OptimizeRequest::custom)
};
const char* to_string(Objective);
inline constexpr std::array<EnumName<Objective>, 5> objective_names = {{{Objective::tolerance, "tolerance"},
                                                                        {Objective::travel, "travel"},
                                                                        {Objective::both, "both"},
                                                                        {Objective::custom, "custom"},
                                                                        {Objective::yield, "yield"}}};
constexpr const auto& names_of(Objective) { return objective_names; }
// The objectives a request names by a word (custom is a function; yield
// takes a yield study's tolerances beside the word).
inline constexpr std::array<Objective, 4> objectives = {Objective::tolerance, Objective::travel, Objective::both,
                                                        Objective::yield};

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
    // The least distance to the crossed flexure's strips (flexure_clearance),
    // cm, where the model's instrument has them (`flexure`).
    bool flexure = false;
    double flexure_clearance = 0.0;
};

struct OptimizeProgress {
    int candidates = 0;
    long long evaluations = 0;
    double seconds = 0.0;
    double best_objective = 0.0;  // of the best candidate that meets every constraint (NaN: none yet)
    const Candidate* last = nullptr;
    int screened = 0;  // of the candidates, those the global phase screened (OptimizeRequest::global)
};

// Whether the optimiser searches the whole box before its local search.
enum class GlobalPhase {
    infeasible_start,  // when the start meets not every constraint
    always,
    off,
};
const char* to_string(GlobalPhase);
inline constexpr std::array<EnumName<GlobalPhase>, 3> global_phase_names = {
    {{GlobalPhase::infeasible_start, "infeasible_start"}, {GlobalPhase::always, "always"}, {GlobalPhase::off, "off"}}};
constexpr const auto& names_of(GlobalPhase) { return global_phase_names; }
inline constexpr std::array<GlobalPhase, 3> global_phases = values_of(global_phase_names);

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
    std::function<double(const Candidate&)> custom;  // maximised, for Objective::custom and Objective::yield
    double period_band = default_period_band;
    int max_candidates = 400;
    double max_seconds = 120.0;
    double xtol = 1e-4;  // relative to each range
    // Called after each candidate; returning false stops the run (the best so far is kept).
    std::function<bool(const OptimizeProgress&)> progress;
    int budget = search_budget;

    // The global phase: NLopt's multi-level single-linkage (MLSL on a Sobol
    // low-discrepancy sequence over the free fields' box, each of its local
    // searches a short COBYLA) screens up to global_candidates candidates,
    // each only the period search, the section, the strain margin and the
    // clearance (no tolerances), towards the largest least slack of the
    // constraints (each relative to its bound or range); the best few
    // screened candidates are then assessed in full, and the local search
    // starts from the best candidate so far.  The screened candidates count
    // among max_candidates (the global phase takes at most half of them) and
    // max_seconds.  `seed` is NLopt's random seed, set before the global
    // phase: the run is reproducible (the Sobol sequence and COBYLA draw no
    // random numbers, so that any seed gives the same run).
    GlobalPhase global = GlobalPhase::infeasible_start;
    int global_candidates = 80;
    unsigned seed = 1;
    // The margin of a candidate the least over its travel band
    // (band_margins), as the strain-aware design holds it.
    bool hold_band = true;
    // The least distance from the spring to a crossed flexure's strips, cm:
    // a constraint where the model's instrument has them (0, the default:
    // only reported; default_min_flexure_clearance is what can be built).
    double min_flexure_clearance = 0.0;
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
    int screened = 0;                                // of the candidates, those the global phase screened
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
    double clamp_grip_mm = 10.0;  // the blank's length held in each clamp, beyond the free length fl
};

// One adjusting screw: what a turn of it does.
struct ScrewTurn {
    Knob knob = Knob::xu;          // xu yu xo yo ax
    double per_turn = 0.0;         // the knob's change per turn, cm or degrees
    double period_per_turn = 0.0;  // s, from d T / d p
    double retrim_g_per_turn = 0.0;
    double turns_per_tolerance = 0.0;  // the building tolerance in turns
    // The suspension evaluated after one turn each way (the knob + and -
    // per_turn), the weight re-trimmed to hold the boom: its period (none
    // where it has none) and the re-trim, g.  period_per_turn above is the
    // slope at the design, which a turn far past the tolerance leaves.
    std::optional<double> period_turned_up, period_turned_down;
    double retrim_turned_up_g = 0.0, retrim_turned_down_g = 0.0;
};

// The tolerance of one of the instrument's built parts that is not a field
// of the suspension (the crossed flexure's strips, the hinge stiffness), as
// the sensitivities give it for a field: the change either way within which
// the period stays within 10 %.  The net stiffness K about the hinge goes
// with the part's stiffness, and fr2 as K.
struct PartTolerance {
    std::string name;  // flexure_length, flexure_width, flexure_thickness, flexure_modulus, hinge_stiffness
    std::string unit;  // um, kp/cm^2, kp*cm/rad
    double value = 0.0;
};

struct BuildSheet {
    std::string svg;          // one A4 page, in mm: printed at 100 % the drawing is to its scale
    int scale = 1;            // the drawing at 1:scale (1 where it fits the page)
    double arc_radius = 0.0;  // cm: the unloaded spring formed to a circular arc of this radius ...
    double arc_chord = 0.0;   // cm: ... whose ends lie this far apart
    Readouts readouts;
    std::vector<ScrewTurn> screws;
    std::vector<PartTolerance> parts;  // on the physical model with a flexure or a hinge stiffness
    double blank_length = 0.0;         // cm: fl and a grip at each end
    // cm: the thickest blank that holds the strain limit (the margin goes as
    // 1/th at the same geometry, the weight re-trimmed): th * margin.
    double thickest = 0.0;
};

// A printable page for a finished design: one A4 page (its @page size and
// margins in the SVG, so that a browser prints it at 100 %), the suspension
// drawn (1:1 where it fits, else at the least whole reduction that does)
// with its clamp positions and angles, the boom from the hinge to the mass
// and the second clamp, the crossed flexure's strips, the spring blank
// (length with its grips, width, thickness) and the unloaded curvature as
// an arc radius with a template curve at 1:1, the mass and its arm, every
// built tolerance, each screw's turn as evaluated, the drift, the warnings.
// Every text is wrapped to the page.  Empty svg when the design does not
// evaluate.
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
// The candidates of the optimiser's global phase (0: none).
inline constexpr quelvint::Range global_candidates_range{
    "global_candidates", "the count of the global phase's candidates", "candidates", 0.0, 1'000'000.0, false, true,
    "0: no global phase"};
// The least distance a candidate must keep from a crossed flexure's strips, cm.
inline constexpr quelvint::Range min_flexure_clearance_range{"min_flexure_clearance",
                                                             "the least clearance to the flexure's strips",
                                                             "cm",
                                                             0.0,
                                                             std::numeric_limits<double>::infinity(),
                                                             false,
                                                             true,
                                                             ""};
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
// The length of the blank each clamp grips, mm.
inline constexpr quelvint::Range clamp_grip_range{
    "clamp_grip_mm", "the length each clamp grips", "mm", 0.0, std::numeric_limits<double>::infinity(), true, true, ""};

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
// Temperature compensation (workshop/temperature.cpp), on the physical model.

// NaN nulls where the window's status is not converged, or where no
// coefficient within +-max_coefficient nulls the drift.
TemperatureReadouts temperature_readouts(const Suspension& s, const physical::Material& spring,
                                         const physical::Material& frame, const physical::Instrument& in = {},
                                         double travel_cm = default_temperature_travel_cm);

// How closely the spring's modulus coefficient must be held for a window
// the builder asks for: the coefficients about the compensating one (the
// boom's null, TemperatureReadouts::compensating_modulus_tc) whose
// temperature window (the boom free, +-travel at the mass, the period
// within +-10 %) reaches +-window_kelvin.  Each edge is bisected on the
// window itself, re-evaluated (some tens of windows).
struct ModulusHold {
    bool found = false;          // some coefficient holds the window
    double window_kelvin = 0.0;  // asked, K
    double travel_cm = default_temperature_travel_cm;
    double compensating = std::numeric_limits<double>::quiet_NaN();  // 1/K, the boom's null
    double low = std::numeric_limits<double>::quiet_NaN();           // 1/K: the least coefficient that holds it
    double high = std::numeric_limits<double>::quiet_NaN();          // 1/K: the greatest
    // At the compensating coefficient: how far the window reaches, K.
    double window_low = 0.0, window_high = 0.0;
    std::string message;                      // why none holds it, when not found
    int windows = 0;                          // temperature windows evaluated
    bool succeeded() const { return found; }  // the results' one predicate (found: its older name)
};
// Called after each window evaluated; returning false stops the search
// (the result then not found, its message saying so).
using HoldProgress = std::function<bool(int windows)>;
// std::invalid_argument for a window or a travel that is not positive and
// finite (or a window past physical::temperature_window's reach, 10 K).
ModulusHold modulus_hold(const Suspension& s, const physical::Material& spring, const physical::Material& frame,
                         double window_kelvin, const physical::Instrument& in = {},
                         double travel_cm = default_temperature_travel_cm, const HoldProgress& progress = {});
inline constexpr double max_hold_window_kelvin = 10.0;

// Calibration from several bench readings.

// One reading on the bench: the knob at an absolute setting (as its scale
// reads: degrees of tilt, cm of a clamp or of the mass arm) and the period
// read there with the boom trimmed to its centre, or no period (the
// instrument unstable there: it does not swing back).  Optionally the weight
// added at the mass to centre the boom, g, counted from the design's
// balanced weight.
struct BenchReading {
    double setting = 0.0;
    std::optional<double> period;  // s; none: no period
    std::optional<double> retrim_g;
};

// The knob's offset among the unknowns: the scale's zero off the design's,
// so that the instrument's field is the setting plus the offset.
inline constexpr std::string_view knob_offset = "offset";
// At most this many unknowns: the offset and a few built errors.
inline constexpr std::size_t max_calibration_unknowns = 4;
// The relative precision of a period reading (one standard deviation), and
// of a re-trim weight (g), by default.
inline constexpr quelvint::Range period_precision_range{
    "period_precision", "the relative precision of a period reading", "", 0.0, 0.1, true, true, ""};
inline constexpr double default_period_precision = 2e-4;
inline constexpr double default_retrim_precision_g = 0.01;
// A fit that misses a reading by more than this many times its precision
// is no explanation of the readings.
inline constexpr double unexplained_sigmas = 10.0;
// A built error beyond this many times its building tolerance (+-10 % of the
// period) is not an instrument near the design.
inline constexpr double far_tolerances = 100.0;

struct CalibrationRequest {
    std::vector<BenchReading> readings;
    Knob knob = Knob::ax;                 // ax, xu, yu, xo, yo or mass_arm (not the trim weight)
    std::optional<double> target_period;  // s; default: the design's own period
    // knob_offset and fields of the suspension (xu, fl, ...: the built errors
    // beside it); empty: the offset alone.
    std::vector<std::string> unknowns;
    double period_precision = default_period_precision;  // relative
    double retrim_precision_g = default_retrim_precision_g;
    // The refusal of a request that cannot be fitted (an unknown that is no
    // field, the knob's own field, a reading that is not finite, fewer
    // readings with a period or a re-trim than unknowns); empty when it can.
    std::string refusal() const;
};
// Throws quelvint::Refusal with refusal() and the member it is about
// (readings, unknowns, knob, period_precision, target_period); calibrate()
// calls it first.
void validate(const CalibrationRequest& request);

// A reading against the fitted instrument.
struct CalibrationResidual {
    double setting = 0.0;
    std::optional<double> measured;  // s; none: no period read
    std::optional<double> fitted;    // s: the fitted instrument's period there; none: it has none
    double residual = 0.0;           // s, fitted - measured (0 for a no-period reading the fit holds unstable)
    double sigmas = 0.0;             // the residual in the reading's precision, as the fit weighs it
    std::optional<double> retrim_g;  // the re-trim read, g
    double fitted_retrim_g = 0.0;    // the fitted instrument's, g from the design's balanced weight
};

// One unknown as fitted.
struct FittedUnknown {
    std::string name;          // knob_offset or a field
    std::string_view unit;     // the workshop's: mdeg, um, ...
    double value = 0.0;        // in the field's own unit (degrees, cm)
    double uncertainty = 0.0;  // one standard deviation, same unit
};

enum class CalibrationOutcome {
    calibrated,   // the fit explains the readings and the check reads the target
    unexplained,  // no instrument near the design explains the readings: the message says by how much
    unreachable,  // the fitted instrument reaches the target at no setting near the readings
    bad_request,  // kept for records: calibrate() throws validate()'s Refusal instead
};
const char* to_string(CalibrationOutcome);
inline constexpr std::array<EnumName<CalibrationOutcome>, 4> calibration_outcome_names = {
    {{CalibrationOutcome::calibrated, "calibrated"},
     {CalibrationOutcome::unexplained, "unexplained"},
     {CalibrationOutcome::unreachable, "unreachable"},
     {CalibrationOutcome::bad_request, "bad_request"}}};
constexpr const auto& names_of(CalibrationOutcome) { return calibration_outcome_names; }

struct Calibration {
    CalibrationOutcome outcome = CalibrationOutcome::calibrated;
    Knob knob = Knob::ax;
    double target_period = 0.0;
    std::vector<FittedUnknown> unknowns;
    std::vector<CalibrationResidual> residuals;  // in the order of the readings
    double rms_sigmas = 0.0;                     // the residuals' root mean square, in precisions
    // The conditioning: the ratio of the largest to the least singular value
    // of the fit's Jacobian (each unknown scaled to its building tolerance),
    // and whether the readings tell the unknowns apart (each combination of
    // them moves some reading by more than its precision).
    double condition = 0.0;
    bool separable = true;
    // The knob's absolute setting that brings the fitted instrument to the
    // target, and its uncertainty (one standard deviation) from the fit's.
    double setting = 0.0;
    double setting_uncertainty = 0.0;
    Suspension suspension;  // the fitted instrument at that setting
    Reading check;          // it re-evaluated there
    double retrim_g = 0.0;  // its weight at the centre, g from the design's balanced weight
    int iterations = 0;     // of the fit
    int evaluations = 0;
    std::string message;  // for a failure, and what the readings cannot tell apart
    bool succeeded() const { return outcome == CalibrationOutcome::calibrated; }
};

// The as-built instrument fitted to the readings by least squares
// (Levenberg-Marquardt): the design with the knob at each reading's setting
// plus the offset and the unknown built errors, each reading's 1/T^2 against
// the model's fr2 weighted by its precision; a reading of no period
// constrains the model to be unstable there (a one-sided residual).  Then
// the setting that brings the fitted instrument to the target (tune() from
// the reading nearest it), checked by re-evaluation.  Iterating is one call
// with every reading so far.
Calibration calibrate(const Suspension& design, const CalibrationRequest& request,
                      const ModelCalls& model = legacy_model());

// The fitted instrument's fr2 against the knob's setting, the curve the
// readings lie on: `points` settings evenly from `low` to `high` (the
// knob's own unit), each the design with the knob at the setting and the
// unknowns as fitted (c.unknowns: an unexplained fit's too), evaluated
// (fr2 NaN where a solve gives up).
struct CalibrationPoint {
    double setting = 0.0;
    double fr2 = 0.0;
    std::optional<double> period;
};
inline constexpr quelvint::Range calibration_curve_points_range{
    "points", "the points of the calibration's curve", "", 2.0, 1000.0, false, true, ""};
inline constexpr int default_calibration_curve_points = 41;
// Throws std::invalid_argument for a count outside its range or a range
// that is not finite.
std::vector<CalibrationPoint> calibration_curve(const Suspension& design, const Calibration& c, double low, double high,
                                                int points = default_calibration_curve_points,
                                                const ModelCalls& model = legacy_model());

// ---------------------------------------------------------------------------
// The yield study: many builds of one design within the shop's tolerances,
// and the fraction that the builder's knob brings back to the period.

// How a built field scatters about its design value.
enum class Scatter {
    uniform,  // evenly within +-half_width
    normal,   // normal with sigma (half_width), its draws kept within 6 sigma
};
const char* to_string(Scatter);
inline constexpr std::array<EnumName<Scatter>, 2> scatter_names = {
    {{Scatter::uniform, "uniform"}, {Scatter::normal, "normal"}}};
constexpr const auto& names_of(Scatter) { return scatter_names; }
inline constexpr std::array<Scatter, 2> scatters = values_of(scatter_names);
// A normal draw beyond this many sigma is drawn again.
inline constexpr double normal_cut = 6.0;

// The tolerance of one built field, in the field's own unit (the unit
// column of its table: cm, degrees, kp/cm^2, g, ...).  `field` is a name of
// suspension_parameters (xu, fl, th, em, mass_arm, ...; not the load
// estimates xki yki di, which the solves start from), a name of
// instrument_parameters (boom_mass, mass_diameter, ...) or a field of the
// crossed flexure as "flexure." and its name of flexure_parameters
// ("flexure.thickness").
struct FieldTolerance {
    std::string field;
    Scatter scatter = Scatter::uniform;
    double size = 0.0;  // the half-width (uniform) or sigma (normal), above 0
};
// The prefix of a crossed flexure's field in a tolerance's name.
inline constexpr std::string_view flexure_field_prefix = "flexure.";

inline constexpr quelvint::Range builds_range{"builds", "the count of builds", "builds", 1.0, 10'000'000.0, false, true,
                                              ""};
inline constexpr int default_builds = 10'000;
inline constexpr std::uint64_t default_seed = 1;

struct YieldProgress {
    std::size_t done = 0;  // builds done, in order
    std::size_t total = 0;
    double seconds = 0.0;
};

struct YieldRequest {
    // Each field at most once, in any order: the study draws them in the
    // order of the tables (suspension_parameters, instrument_parameters,
    // flexure_parameters), so that the same tolerances give the same
    // builds whatever order a front end gives them in.
    std::vector<FieldTolerance> tolerances;
    int builds = default_builds;        // builds_range
    std::uint64_t seed = default_seed;  // build i draws from its own engine, seeded by (seed, i)
    Knob knob = Knob::ax;               // any knob but trim
    Range knob_range{-default_tilt_range, default_tilt_range};  // the knob's change from the design's setting, lo < hi
    std::optional<double> target_period;                        // s; default: the design's own period on the model
    unsigned jobs = 0;                                          // threads: jobs_range (the same figures for any number)
    // Called on the calling thread after each build, in order; false stops
    // the study (YieldStudy::stopped, the builds done so far kept).
    std::function<bool(const YieldProgress&)> progress;
    // Throws std::invalid_argument naming what is wrong (a refusal()).
    void validate() const;
};

// One tolerance's share of the spread: the first-order part of the
// variance of fr2 across the builds (and so of the knob's setting) that
// its field alone makes, from the central difference of fr2 over the
// tolerance's size at the design: (d fr2/d p)^2 var(p) over their sum,
// var(p) = size^2/3 (uniform) or sigma^2 (normal).
struct YieldShare {
    std::string field;
    std::string unit;            // the field's own
    double share = 0.0;          // 0 ... 1; the shares sum to 1
    double dfr2 = 0.0;           // d fr2 / d p, 1/s^2 per unit
    double setting = 0.0;        // the knob's change that undoes +size of this field, to first order
    double period_change = 0.0;  // s, the period's change for +size, to first order
};

// Counts of values in equal bins from lo to hi; those outside, and those
// that are not finite, counted apart.
struct Histogram {
    double lo = 0.0, hi = 1.0;
    std::vector<std::size_t> counts;
    std::size_t below = 0, above = 0, missing = 0;
};
inline constexpr int default_histogram_bins = 40;
// The finite values in `bins` bins over [lo, hi] (hi in the last bin).
Histogram histogram(const std::vector<double>& values, double lo, double hi, int bins = default_histogram_bins);
// The same over the values' own spread from their 1st to their 99th
// percentile (a tail of a few builds far off would squash the rest into one
// bin); all alike or none: 1 % of the value either side (0 to 1 for none).
Histogram histogram(const std::vector<double>& values, int bins = default_histogram_bins);

// Every build and the statistics.  Build i is design with each toleranced
// field moved by its draw (deviations[i][j] for tolerances[j]).
struct YieldStudy {
    double target_period = 0.0;  // s
    double design_period = 0.0;  // s (NaN: the design has none)
    double dfr2 = 0.0;           // d fr2 / d knob at the design, 1/s^2 per unit
    Knob knob = Knob::ax;
    Range knob_range;
    std::uint64_t seed = default_seed;
    std::vector<FieldTolerance> tolerances;       // in the order of the tables
    std::vector<std::vector<double>> deviations;  // [build][tolerance], in the field's unit
    // Each build before tuning, read with the boom trimmed to its centre:
    // NaN where it has no period (fr2 <= 0, or the solve failed).
    std::vector<double> periods;
    std::vector<double> fr2;         // NaN where the solve failed
    std::vector<EvalStatus> status;  // of that evaluation
    std::vector<double> settings;    // the knob's change that reads the target, centred; NaN: none within range
    std::vector<double> retrims_g;   // the weight added after it, g, so that the boom sits at its centre
    double fraction_unstable = 0.0;  // of all builds: no period before tuning (fr2 <= 0)
    double fraction_failed = 0.0;    // of all builds: the evaluation of the build failed
    double fraction_tunable = 0.0;   // of all builds: a setting within the range reads the target
    std::vector<YieldShare> shares;  // ranked, largest first
    Histogram period_histogram;      // of the periods (their 1st to 99th percentile)
    Histogram setting_histogram;     // of the settings, over the knob's range
    std::size_t builds_done = 0;     // builds.size() unless stopped
    bool stopped = false;            // the progress said stop
    long long evaluations = 0;
    double seconds = 0.0;
    std::string message;  // why a study has no figures (the design does not evaluate)
};

// The deviations of build `index`, one per tolerance in order: the engine
// std::mt19937_64 seeded by std::seed_seq{seed mod 2^32, seed / 2^32,
// index mod 2^32, index / 2^32}; each tolerance takes the next two 53-bit
// uniforms u1, u2 in [0, 1) (the engine's top 53 bits times 2^-53):
// uniform, (2 u1 - 1) half_width; normal, Box-Muller sigma sqrt(-2
// ln(1 - u1)) cos(2 pi u2), drawn again (two more) beyond normal_cut
// sigma.  The same for any thread count.
std::vector<double> yield_deviations(const std::vector<FieldTolerance>& tolerances, std::uint64_t seed,
                                     std::uint64_t index);

// Build `index`'s suspension and instrument (design moved by its deviations).
void yield_build(Suspension& s, physical::Instrument& in, const std::vector<FieldTolerance>& tolerances,
                 const std::vector<double>& deviations);

// The study on the model of `model` (its instrument is the design's), on
// request.jobs threads through the batch's ordered pipeline.  Each build is
// evaluated at its central position; then, as tune(..., centred = true) does,
// the knob's change that brings its fr2 to the target's (the secant from
// the linear step with the design's slope, each point re-evaluated with
// the boom trimmed to its centre); a build whose linear step lies beyond
// the range by more than the range's width is not tuned.  Throws
// std::invalid_argument for a request that does not validate() against
// the design and model (an unknown field, a size not above 0 or not finite,
// a tolerance that can put a field outside its rule, a knob range not
// lo < hi, the trim as the knob, an instrument field on a model without an
// instrument, a flexure's field without a flexure).  What a model's call
// or the progress throws leaves as thrown.
YieldStudy yield_study(const Suspension& design, const YieldRequest& request, const ModelOptions& model = {});

// The optimiser's objective for Objective::yield: the fraction tunable of
// the study of each candidate's suspension with this request (the same
// seed, so the same draws, for every candidate: common random numbers).
// A study its progress stops throws std::runtime_error: the optimiser then
// drops that candidate and ends with the best so far.
std::function<double(const Candidate&)> yield_objective(const YieldRequest& request, const ModelOptions& model);

}  // namespace quelvint::workshop
