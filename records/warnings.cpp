/*
 * Turns an evaluation, and the search behind it if there was one, into sentences for the user.
 * warnings() puts the search's message first and then at most one about the spring, so the result
 * holds two at most and is empty when all went well. The caller supplies the phrases that differ
 * between uses through WarningWords.
 */
#include "records/warnings.hpp"

#include "records/records.hpp"

#include <cstdio>

namespace quelvint::records {
namespace {

std::string short_number(double v) {
    char buf[32];
    // Four significant digits, for reading only: 0.0123456 becomes "0.01235".
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

}  // namespace

std::string signed_angle(double rad) {
    // Negative zero compares equal too, so it never shows as "-0"; other negative values bring
    // their own minus from number_text().
    if (rad == 0.0) return "0";
    return (rad > 0.0 ? "+" : "") + number_text(rad);
}

std::vector<std::string> warnings(const Evaluation& e, const SearchResult* search, const WarningWords& words) {
    std::vector<std::string> out;
    if (search) {
        const std::string name(words.search_name);
        const std::string passes =
            std::to_string(search->passes.size()) + (search->passes.size() == 1 ? " pass" : " passes");
        switch (search->stop) {
            case SearchStop::converged:
                break;
            case SearchStop::budget_spent:
                // The budget can run out with no pass recorded, and back() on an empty vector is
                // undefined, so the figures of the last pass are added only when there is one.
                out.push_back("the " + name + " ended on " + words.budget_words + " before converging (" + passes +
                              (search->passes.empty()
                                   ? std::string()
                                   : "; the last at fr^2 " + short_number(search->passes.back().fr2) + ", nlin " +
                                         short_number(search->passes.back().nlin)) +
                              ")");
                break;
            case SearchStop::no_step:
                out.push_back("the " + name + " stopped after " + passes +
                              ": its last pass could not take a step (its solves failed, or the step was not finite)");
                break;
            case SearchStop::unreachable:
                out.push_back("the " + name + " cannot reach its target from this start (" + passes + ")");
                break;
        }
    }
    // Strain is looked at only for a converged evaluation; a failed one reports the angle where it
    // stopped instead.
    if (!e.converged()) {
        out.push_back("the spring cannot reach the second clamp at boom angle " + signed_angle(e.failed_angle) +
                      " rad; " + std::string(words.failed_figures));
    } else if (e.overstrained()) {
        out.push_back("the spring is strained beyond its limit: rmin " + short_number(e.rmin) + " cm is below rlim " +
                      short_number(e.rlim) + " cm (strain margin " + short_number(e.strain_margin()) + ")");
    }
    return out;
}

}  // namespace quelvint::records
