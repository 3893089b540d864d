// The reading shared by the endpoints: the members that several take, each
// read and refused in one place.
#include "explore/request.hpp"

#include "explore/instrument.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quelvint::explore {

bool Work::over(std::chrono::milliseconds grace) const {
    // The grace taken from the present, not added to the deadline: a call
    // without one has the clock's last instant, past which nothing adds.
    if (std::chrono::steady_clock::now() - grace >= call.deadline) return true;
    return client_gone();
}

void Work::stop(const std::string& what) const {
    if (client_gone()) throw ClientGone();
    const long long ms = limits.deadline.count();
    throw GivenUp(what + " ran past the server's deadline of " + std::to_string(ms) +
                      " ms for one request on a busy machine; ask again later, or for less",
                  static_cast<int>(std::max<long long>(1, (ms + 999) / 1000)));
}

void Work::check(const std::string& what, std::chrono::milliseconds grace) const {
    if (over(grace)) stop(what);
}

std::function<void()> Work::checkpoint(const std::string& what) const {
    return [this, what] { check(what); };
}

Cancelled Work::cancelled() const {
    return [this] { return over(); };
}

double Work::seconds_left() const {
    return std::max(0.0, std::chrono::duration<double>(call.deadline - std::chrono::steady_clock::now()).count());
}

namespace {

// f, asking `work` first.
template <class R, class... A>
std::function<R(A...)> checked(std::function<R(A...)> f, const Work& work, const std::string& what,
                               std::chrono::milliseconds grace) {
    if (!f) return f;
    return [f = std::move(f), &work, what, grace](A... a) -> R {
        work.check(what, grace);
        return f(std::forward<A>(a)...);
    };
}

}  // namespace

workshop::ModelCalls Work::model(const ModelOptions& options, const std::string& what,
                                 std::chrono::milliseconds grace) const {
    workshop::ModelCalls m = workshop::model_of(options);
    m.evaluate = checked(std::move(m.evaluate), *this, what, grace);
    m.evaluate_turned = checked(std::move(m.evaluate_turned), *this, what, grace);
    // model_of's search, asking before each of its passes too: one search
    // may run for the whole budget.
    m.period_search = [this, options, what, grace](const Suspension& s, double period_s, int budget) {
        SearchOptions o{budget, Shape::given, options};
        o.checkpoint = [this, what, grace] { check(what, grace); };
        return quelvint::period_search(s, period_s, o);
    };
    m.thickness_search = checked(std::move(m.thickness_search), *this, what, grace);
    m.sensitivities = checked(std::move(m.sensitivities), *this, what, grace);
    m.bending_line = checked(std::move(m.bending_line), *this, what, grace);
    return m;
}

BadRequest too_much(const std::string& message, const std::string& field) { return {message, field}; }

int read_capped(Members& m, const std::string& key, int fallback, int cap,
                const std::function<std::string(const std::string& asked)>& refusal) {
    if (m.has(key)) {
        Members probe = m;
        const double asked = probe.number(key);
        if (asked > cap) throw too_much(refusal(count_text(asked)), key);
    }
    return m.integer(key, fallback, 1, cap);
}

std::string count_text(double n) {
    if (std::trunc(n) == n && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
    return json(n).dump();
}

double read_alpha(Members& m) { return m.optional_number("alpha").value_or(steel_alpha); }

int read_budget(Members& m) { return read_count(m, "budget", budget_range, search_budget); }

SearchOptions read_search(Members& m, const Work& work, const std::string& what) {
    SearchOptions o;
    o.budget = read_budget(m);
    o.model = read_model(m);
    o.checkpoint = work.checkpoint(what);
    return o;
}

Shape read_shape(Members& m) {
    const std::string shape = m.optional_text("shape").value_or("given");
    if (shape == "given") return Shape::given;
    if (shape == "circular_arc") return Shape::circular_arc;
    throw BadRequest("\"shape\" must be \"given\" or \"circular_arc\", not \"" + shape + "\"", "shape");
}

namespace {

// The member `key`, or `old` as earlier requests spelt it: its value and the
// spelling the request used.
std::pair<double, std::string> spelt(Members& m, const std::string& key, const std::string& old) {
    if (m.has(key) && m.has(old))
        throw BadRequest("\"" + key + "\" and \"" + old + "\" are two spellings of one member: give one", old);
    const std::string& used = m.has(old) ? old : key;
    return {m.number(used), used};
}

}  // namespace

double in_range(const Range& r, double value, const std::string& key) {
    try {
        check(r, value, key);
    } catch (const std::invalid_argument& e) {
        throw BadRequest(e.what(), key);
    }
    return value;
}

double read_in(Members& m, const std::string& key, const Range& r, double fallback) {
    return in_range(r, m.optional_number(key).value_or(fallback), key);
}

int read_count(Members& m, const std::string& key, const Range& r, int fallback) {
    if (!m.has(key)) return fallback;
    Members probe = m;
    in_range(r, probe.number(key), key);
    return m.integer(key, fallback, static_cast<int>(r.least), static_cast<int>(r.most));
}

double read_mass(Members& m) {
    const auto [mass, key] = spelt(m, "mass", "mass_kp");
    return in_range(mass_range, mass, key);
}

double read_period(Members& m) {
    const auto [period, key] = spelt(m, "period", "period_s");
    return in_range(period_range, period, key);
}

ModelOptions read_model(Members& m) {
    ModelOptions c;
    const std::string model = m.optional_text("model").value_or(to_string(Model::legacy));
    const std::optional<Model> known = model_from_string(model);
    if (!known) throw BadRequest("\"model\" must be " + model_names() + ", not \"" + model + "\"", "model");
    c.model = *known;
    if (m.has("instrument")) {
        const json& in = m.object("instrument");
        if (!takes_instrument(c.model))
            throw BadRequest("\"instrument\" is the physical model's: give \"model\": \"physical\" with it",
                             "instrument");
        c.instrument = read_instrument(in);
    }
    return c;
}

void name_model(json& j, const ModelOptions& model) {
    if (model.model != Model::legacy) j["model"] = to_string(model.model);
}

const physical::Material& read_material(Members& m, std::string_view key) {
    const std::string name = m.text(key);
    try {
        return physical::material(name);
    } catch (const std::invalid_argument& e) {
        throw BadRequest("\"" + std::string(key) + "\": " + e.what(), std::string(key));
    }
}

}  // namespace quelvint::explore
