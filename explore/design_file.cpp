/*
 * Turns TOML text into a DesignFile and a DesignFile back into TOML text. Reading goes in stages:
 * parse, pick the table that holds the design, sort its keys into known, passed over and refused,
 * fill the suspension from the suspension_parameters table, then check the values. That same table
 * drives the writer, so both directions agree on names and order. Failures that the reader detects
 * itself, and those of check_physical, leave as DesignFileError, whose message names the key or
 * the place in the text.
 */
#include "explore/design_file.hpp"

#include "explore/json_io.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

namespace quelvint::explore {
namespace {

// An absent key gives nullopt and a key of the wrong type throws, so a caller can tell "not given"
// from "given wrongly". Integers are widened, so period = 15 reads as 15.0.
std::optional<double> number_at(const toml::table& t, std::string_view key) {
    const toml::node* n = t.get(key);
    if (n == nullptr) return std::nullopt;
    if (const auto* f = n->as_floating_point()) return f->get();
    if (const auto* i = n->as_integer()) return static_cast<double>(i->get());
    throw DesignFileError("\"" + std::string(key) + "\" must be a number");
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, which
// fit well within 64 characters. For 3.0 it writes "3", which TOML would read as an integer, so
// ".0" is added; "1e+20" and "inf" stay as they are.
std::string shortest(double v) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    std::string s(buf.data(), r.ptr);
    // A TOML float needs a decimal point or an exponent.
    if (s.find_first_of(".e") == std::string::npos && s.find("inf") == std::string::npos &&
        s.find("nan") == std::string::npos)
        s += ".0";
    return s;
}

}  // namespace

DesignFile read_design_file(std::string_view text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        std::ostringstream msg;
        msg << "TOML line " << e.source().begin.line << ", column " << e.source().begin.column << ": "
            << e.description();
        throw DesignFileError(msg.str());
    }
    // t points into root, either at root itself or at the first [[design]] table, so root must
    // stay alive and unchanged until the last value is read.
    const toml::table* t = &root;
    if (const toml::node* designs = root.get("design")) {
        const toml::array* a = designs->as_array();
        if (a == nullptr || a->empty() || !a->front().is_table())
            throw DesignFileError("\"design\" must be a [[design]] table");
        t = a->front().as_table();
        // With a [[design]] header, a field left at the top level would otherwise be silently
        // lost, so it is refused.
        for (const auto& [key, value] : root)
            if (key.str() != "design" && key.str() != "sweep")
                throw DesignFileError("the key \"" + std::string(key.str()) + "\" stands outside [[design]]");
    }
    DesignFile d;
    // Keys are checked before any value is read, so a misspelt field is reported as unknown rather
    // than as a missing one.
    for (const auto& [key, value] : *t) {
        const std::string_view k = key.str();
        const bool known = k == "alpha" || k == "period" || k == "mass" || find_parameter(k) != nullptr;
        // What quelvint-design files carry besides the suspension: its task
        // and its settings, and sweeps; the page has its own controls for them.
        constexpr std::string_view elsewhere[] = {"name", "task", "budget", "shape", "max_angle", "points", "sweep"};
        if (std::find(std::begin(elsewhere), std::end(elsewhere), k) != std::end(elsewhere)) {
            d.ignored.emplace_back(k);
            continue;
        }
        if (!known) throw DesignFileError("unknown key \"" + std::string(k) + "\"");
    }
    for (const SuspensionParameter& p : suspension_parameters) {
        const std::optional<double> v = number_at(*t, p.name);
        if (!v && p.required()) throw DesignFileError("the field \"" + std::string(p.name) + "\" is missing");
        p.ref(d.suspension) = v ? *v : *p.fallback;
    }
    // When the fields stand at the top level, the key loop has already listed "sweep"; the test on
    // t keeps it from being listed twice.
    if (const toml::node* top_sweep = root.get("sweep"); top_sweep != nullptr && t != &root)
        d.ignored.emplace_back("sweep");
    d.alpha = number_at(*t, "alpha");
    d.period = number_at(*t, "period");
    d.mass = number_at(*t, "mass");
    // TOML can spell inf and nan, so a number that parsed is not yet finite. For mass_arm = inf
    // the message begins "mass_arm" = inf.
    for (const SuspensionParameter& p : suspension_parameters)
        if (!std::isfinite(p.ref(d.suspension))) {
            if (p.required()) throw DesignFileError("the field \"" + std::string(p.name) + "\" is not finite");
            throw DesignFileError("\"" + std::string(p.name) + "\" = " + shortest(p.ref(d.suspension)) +
                                  ": must be a finite number");
        }
    // The targets as the page's requests take them: a finite period and mass
    // above 0 (the astatic search, an infinite period, has a button of its own).
    if (d.period && !(std::isfinite(*d.period) && *d.period > 0.0))
        throw DesignFileError("\"period\" = " + shortest(*d.period) +
                              ": the target period must be a finite number above 0 s");
    // The test is written as a negation so that nan is refused along with zero, negative and
    // infinite values.
    if (d.mass && !(std::isfinite(*d.mass) && *d.mass > 0.0))
        throw DesignFileError("\"mass\" = " + shortest(*d.mass) +
                              ": the target mass must be a finite number above 0 kp");
    if (d.alpha && !std::isfinite(*d.alpha))
        throw DesignFileError("\"alpha\" = " + shortest(*d.alpha) + ": must be a finite number (1/K)");
    // check_physical is shared with the JSON requests and throws BadRequest; rethrowing its text
    // as DesignFileError leaves callers of the reader one type to catch.
    try {
        check_physical(d.suspension);
    } catch (const BadRequest& e) {
        throw DesignFileError(e.what());
    }
    return d;
}

// An empty alpha, period or mass is left out and so reads back as empty. The ignored keys are not
// written.
std::string write_design_file(const DesignFile& d) {
    std::string out =
        "# A quelvint suspension: lengths cm, angles degrees, forces kp, moments kp*cm,\n"
        "# the modulus kp/cm^2; every value at full precision.\n"
        "[[design]]\n";
    for (const SuspensionParameter& p : suspension_parameters)
        out += std::string(p.name) + " = " + shortest(p.ref(d.suspension)) + "\n";
    if (d.alpha) out += "alpha = " + shortest(*d.alpha) + "  # temperature coefficient of the modulus, 1/K\n";
    if (d.period) out += "period = " + shortest(*d.period) + "  # target period, s\n";
    if (d.mass) out += "mass = " + shortest(*d.mass) + "  # target mass, kp\n";
    return out;
}

}  // namespace quelvint::explore
