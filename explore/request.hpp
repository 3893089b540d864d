// The members several endpoints read, each read and refused in one place,
// and what an endpoint throws besides BadRequest (explore/json_io.hpp).
// Internal to the explorer's library.
#pragma once

#include "explore/api.hpp"
#include "explore/json_io.hpp"

#include <functional>
#include <quelvint/physical.hpp>
#include <quelvint/quelvint.hpp>
#include <quelvint/workshop.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvint::explore {

// A request the limits do not allow: refused before the work starts.
BadRequest too_much(const std::string& message, const std::string& field = {});

// Work begun and given up at the deadline: the request was within the
// limits, the machine too busy to answer it in time.  Asked again after
// `retry_after` seconds it may well pass.
struct GivenUp : std::runtime_error {
    GivenUp(const std::string& message, int seconds) : std::runtime_error(message), retry_after(seconds) {}
    int retry_after;
};

// The client of a request closed its connection while its work ran: the
// work is dropped (no one is there to read a reply).
struct ClientGone : std::runtime_error {
    ClientGone() : std::runtime_error("the client closed its connection: its request's work was dropped") {}
};

// One request's work: the limits it is held to, and when it is to stop.
struct Work {
    const Limits& limits;
    const Call& call;

    // Whether the client has closed its connection.
    bool client_gone() const { return call.client_gone && call.client_gone(); }
    // Whether the client has gone or the deadline (with `grace` after it) has passed.
    bool over(std::chrono::milliseconds grace = {}) const;
    // Throws ClientGone, or GivenUp naming `what` ran past the deadline.
    void stop(const std::string& what) const;
    // stop(what) when over(grace).
    void check(const std::string& what, std::chrono::milliseconds grace = {}) const;
    // check(what), for SearchOptions::checkpoint.
    std::function<void()> checkpoint(const std::string& what) const;
    // For the library's calls that take one: true once over().
    Cancelled cancelled() const;
    // The seconds left before the deadline (0 when it has passed).
    double seconds_left() const;
    // The workshop's calls on `model`, each of which first check(what,
    // grace)s, as a search does before each pass: a workshop task is
    // cancelled at the next call it makes of its model.
    workshop::ModelCalls model(const ModelOptions& model, const std::string& what,
                               std::chrono::milliseconds grace = {}) const;
};

// A count as a person writes it: 2002, not 2002.0 (a fraction stays as sent).
std::string count_text(double n);
// The whole number `key`, 1 ... cap (the server's limit on one request's
// work), `fallback` when left out.  It is held to the cap before it is read
// as an int, so that a huge one is refused with its size in the message:
// `refusal(asked)`, given the size asked in words.
int read_capped(Members& m, const std::string& key, int fallback, int cap,
                const std::function<std::string(const std::string& asked)>& refusal);

// The modulus coefficient of the legacy drift, 1/K ("alpha", steel's when left out).
double read_alpha(Members& m);
// The member `key` within the library's range `r`, `fallback` when it is
// left out; a refusal is the library's message, naming the member.
double read_in(Members& m, const std::string& key, const Range& r, double fallback);
// The same for a whole number.
int read_count(Members& m, const std::string& key, const Range& r, int fallback);
// The search passes of one search or design ("budget"): budget_range.
int read_budget(Members& m);
// A search's budget and model, stopped at the request's deadline (`what`
// names it in the 503); the shape is the caller's.
SearchOptions read_search(Members& m, const Work& work, const std::string& what);
// How the second clamp moves in a search ("shape").
Shape read_shape(Members& m);

// The weight a design is made for, kp, and the period, s (mass_range and
// period_range): "mass" and
// "period" in every request ("mass_kp" and "period_s", as the optimiser's
// requests spelt them once, are read too; both spellings at once are
// refused).  A refusal names the member as the request spelt it.
double read_mass(Members& m);
double read_period(Members& m);

// The model a request asks for, as the library takes it: the legacy
// evaluation unless it says "physical"; an instrument only with the physical
// model; the numeric options the library's own.  Every call takes it whole,
// and the library (and workshop::model_of) chooses what to call.
ModelOptions read_model(Members& m);
// The model of a reply of the library's figures: named when it is not the
// legacy model (a legacy reply is as it always was, without the member).
void name_model(json& j, const ModelOptions& model);

// A material of the library's table by name, for the member `key`.
const physical::Material& read_material(Members& m, std::string_view key);

// The member `name`, a word of `choices` (as workshop::to_string names
// them), `otherwise` when the request leaves it out.
template <class Choice, std::size_t N>
Choice read_choice(Members& m, const char* name, const std::array<Choice, N>& choices, Choice otherwise) {
    const std::string word = m.optional_text(name).value_or(workshop::to_string(otherwise));
    if (const std::optional<Choice> c = workshop::choice_from(choices, word)) return *c;
    throw BadRequest(
        "\"" + std::string(name) + "\" must be " + workshop::choices_text(choices) + ", not \"" + word + "\"", name);
}

}  // namespace quelvint::explore
