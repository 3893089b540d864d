// The library's values as JSON, and back: one writer and one reader for each
// type, so that the records of quelvint and quelvint-design, the explorer's
// replies and Python's pickles hold the same keys in the same order.
//
// A number is held as the double itself, a value that is not finite
// included (the writers of text, json_line() and nlohmann's dump(), write
// that as null, JSON having no word for it; CSV leaves its cell empty).  A
// value that does not exist (the period and the thermal drift unless
// fr2 > 0, the failed angle of an evaluation whose solves all converged) is
// null.  Every object's keys stand in the order the README's table of the
// records gives.
#pragma once

#include "quelvint/quelvint.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The serialiser of a type T, found by argument-dependent lookup as
// nlohmann's conversions look for it (free functions in T's namespace):
// `Json j = x;`, `j.get<T>()`, and the same with nlohmann::json, whose
// objects hold the same members with their keys sorted.
#define QUELVINT_JSON(T)                                   \
    void to_json(nlohmann::ordered_json& j, const T& x);   \
    void to_json(nlohmann::json& j, const T& x);           \
    void from_json(const nlohmann::ordered_json& j, T& x); \
    void from_json(const nlohmann::json& j, T& x)
// In a source file, after the ordered_json pair of T: the nlohmann::json
// pair through it (the same members, the keys then sorted).
#define QUELVINT_JSON_SORTED(T)                   \
    void to_json(nlohmann::json& j, const T& x) { \
        nlohmann::ordered_json o;                 \
        to_json(o, x);                            \
        j = nlohmann::json(o);                    \
    }                                             \
    void from_json(const nlohmann::json& j, T& x) { from_json(nlohmann::ordered_json(j), x); }

namespace quelvint::serial {

using Json = nlohmann::ordered_json;

// A JSON text that does not hold the value asked for: what() names the key.
struct BadJson : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Json number(double v);
Json number(const std::optional<double>& v);  // null for no value

// The parameters of a suspension, in the table's order (all, or only those
// a leaf.in line holds), into `j`.
void put_parameters(Json& j, const Suspension& s, bool leaf_only = false);

// The figures of an evaluation, as a record shows them: status,
// failed_angle, fr2, nlin1, nlin2, period, strain_margin, rmax, rmin, rlim,
// mass, mass_energy, masslim, xfrc, yfrc, torq, alpha, drift_per_kelvin,
// mass_trim_per_kelvin (the last two for the modulus coefficient alpha).
void put_figures(Json& j, const Evaluation& e, double alpha);

// A search's own members: stop, passes, budget_left, evaluations,
// blf_calls (where it ended and its evaluation are the record's final and
// its figures).
Json search_json(const SearchResult& r);

// A design's own members: stop, rounds, evaluations, period_stop,
// thickness_stop, steps.
Json design_json(const DesignResult& r);

// One sensitivity without its name (the key it stands under): step, status,
// resolved, dfr2, dperiod, dmass, tolerance.
Json sensitivity_json(const Sensitivity& p);

// Whole values, each restored exactly by the from_json below it.  The
// evaluation: its figures, then converged, failed_index, the second clamp
// xo yo wo and the axis ax, overstrained, blf_calls, the five loads, the
// model and "physical" (its PhysicalFigures under their members' names,
// null from the legacy model; read as a legacy evaluation when missing),
// and "message" (why it failed, in the model's words; null otherwise).
// A search: its own members, then succeeded, end and final.  A design: its
// own members, then succeeded, strain_margin, overstrained, design and
// evaluation.
Json to_json(const Suspension& s);
Json to_json(const ScaledLoad& l);
Json to_json(const SearchPass& p);
Json to_json(const Evaluation& e, double alpha = steel_alpha);
Json to_json(const SearchResult& r, double alpha = steel_alpha);
Json to_json(const DesignStep& s);
Json to_json(const DesignResult& r, double alpha = steel_alpha);
Json to_json(const ThicknessResult& r, double alpha = steel_alpha);
Json to_json(const PeriodMismatch& m);
Json to_json(const Sensitivity& p);  // with its name first
Json to_json(const Sensitivities& s, double alpha = steel_alpha);
Json to_json(const TravelPoint& p);

// The readers: BadJson naming the key where a member is missing or of the
// wrong kind.  A null number reads as NaN.
template <class T>
T from_json(const Json& j);

// ---------------------------------------------------------------------------
// The pieces every reader is made of (here and in serial/workshop/), each
// throwing BadJson that names the key.  A key may have older spellings that
// saved records hold: `key` is the one written, `old` those still read.

// A text that does not exist (an empty message, a name not given) is null.
Json text_or_null(std::string_view s);
// The member `key` (or the first of `old` present); BadJson when none is.
const Json& at(const Json& j, const char* key, std::initializer_list<const char*> old = {});
bool has(const Json& j, const char* key, std::initializer_list<const char*> old = {});
double real(const Json& j, const char* key, std::initializer_list<const char*> old = {});  // null: NaN
std::optional<double> optional_real(const Json& j, const char* key);                       // null: none
long long whole(const Json& j, const char* key);
bool flag(const Json& j, const char* key);
std::string text(const Json& j, const char* key);  // null: ""
// The member of an enum named by the text of `key` (its table names_of(Enum),
// beside the enum).
template <class Enum>
Enum named(const Json& j, const char* key) {
    const std::string name = text(j, key);
    if (const std::optional<Enum> v = value_in(names_of(Enum{}), name)) return *v;
    throw BadJson(std::string("\"") + key + "\": \"" + name + "\" is not one of the library's names");
}
// A list of values read by their from_json.
template <class T>
std::vector<T> list_of(const Json& j, const char* key) {
    const Json& v = at(j, key);
    if (!v.is_array()) throw BadJson(std::string("\"") + key + "\" is not a list");
    std::vector<T> out;
    for (const Json& item : v) out.push_back(item.get<T>());
    return out;
}

}  // namespace quelvint::serial

// The library's types and the instrument's (quelvint.hpp, instrument.hpp),
// as to_json and from_json above write and read them.
namespace quelvint {
QUELVINT_JSON(Suspension);
QUELVINT_JSON(ScaledLoad);
QUELVINT_JSON(SearchPass);
QUELVINT_JSON(Evaluation);  // the drift figures for steel_alpha
QUELVINT_JSON(SearchResult);
QUELVINT_JSON(DesignStep);
QUELVINT_JSON(DesignResult);
QUELVINT_JSON(ThicknessResult);
QUELVINT_JSON(PeriodMismatch);
QUELVINT_JSON(Sensitivity);
QUELVINT_JSON(Sensitivities);
QUELVINT_JSON(TravelPoint);
// x, y.
QUELVINT_JSON(Point);
// Each of physical_figures under its name.
QUELVINT_JSON(PhysicalFigures);
}  // namespace quelvint
