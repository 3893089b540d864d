#include "records/records.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quelvint::records {
namespace {

// A JSON number, or null when the value is not finite.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
Json number(const std::optional<double>& v) { return v ? number(*v) : Json(nullptr); }

// The parameters of `s` (those a leaf.in line holds, or all of them).
void put_fields(Json& j, const Suspension& s, bool leaf_only) {
    for (const SuspensionParameter& p : suspension_parameters)
        if (!leaf_only || p.leaf_field != no_leaf_field) j[std::string(p.name)] = number(p.ref(s));
}

Json suspension_object(const Suspension& s) {
    Json j = Json::object();
    put_fields(j, s, false);
    return j;
}

// The figures of an evaluation under the names of Evaluation, with the
// derived period, strain margin and thermal drift for `alpha`.
void put_evaluation(Json& j, const Evaluation& e, double alpha) {
    j["status"] = to_string(e.status);
    j["failed_angle"] = e.converged() ? Json(nullptr) : number(e.failed_angle);
    j["fr2"] = number(e.fr2);
    j["nlin1"] = number(e.nlin1);
    j["nlin2"] = number(e.nlin2);
    j["period"] = number(e.period());
    j["strain_margin"] = number(e.strain_margin());
    j["rmax"] = number(e.rmax);
    j["rmin"] = number(e.rmin);
    j["rlim"] = number(e.rlim);
    j["mass"] = number(e.mass);
    j["mass_energy"] = number(e.mass_energy);
    j["masslim"] = number(e.masslim);
    j["xfrc"] = number(e.xfrc);
    j["yfrc"] = number(e.yfrc);
    j["torq"] = number(e.torq);
    j["alpha"] = number(alpha);
    // Without a positive fr2 the spring has no restoring force to take up a
    // drift: no figure rather than a meaningless one.
    j["drift_per_kelvin"] = e.fr2 > 0.0 ? number(e.drift_per_kelvin(alpha)) : Json(nullptr);
    j["mass_trim_per_kelvin"] = number(e.mass_trim_per_kelvin(alpha));
}

Json search_object(const SearchResult& s) {
    Json passes = Json::array();
    for (const SearchPass& p : s.passes)
        passes.push_back(
            {{"xu", number(p.xu)}, {"yu", number(p.yu)}, {"fr2", number(p.fr2)}, {"nlin", number(p.nlin)},
             {"step_taken", p.step_taken}});
    Json j = Json::object();
    j["stop"] = to_string(s.stop);
    j["passes"] = std::move(passes);
    j["budget_left"] = s.budget_left;
    j["evaluations"] = s.evaluations;
    j["blf_calls"] = s.blf_calls;
    return j;
}

// Shortest round-trip text of a double; `out` gets nothing for a value that
// is not finite.
void append_number(std::string& out, double v) {
    // The shortest round-trip form of a double needs at most 24 characters
    // ("-2.2250738585072014e-308").
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    if (r.ec != std::errc()) throw std::logic_error("number_text: to_chars failed");
    out.append(buf.data(), r.ptr);
}

void dump(std::string& out, const Json& j) {
    switch (j.type()) {
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, value] : j.items()) {
            if (!first) out.push_back(',');
            first = false;
            out += Json(key).dump();
            out.push_back(':');
            dump(out, value);
        }
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json& value : j) {
            if (!first) out.push_back(',');
            first = false;
            dump(out, value);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::number_float: {
        const double v = j.get<double>();
        if (std::isfinite(v))
            append_number(out, v);
        else
            out += "null";
        return;
    }
    default:
        out += j.dump();  // null, booleans, integers, strings (escaped by the library)
        return;
    }
}

}  // namespace

std::string number_text(double v) {
    if (!std::isfinite(v)) return "null";
    std::string s;
    append_number(s, v);
    return s;
}

std::string json_line(const Json& record) {
    std::string out;
    dump(out, record);
    return out;
}

Json line_record(const LineReport& line) {
    Json j = Json::object();
    j["line"] = line.line_number;
    j["index"] = line.index;
    j["iopt"] = line.iopt;
    put_fields(j, line.read, true);
    j["final"] = suspension_object(line.final);
    put_evaluation(j, line.evaluation, steel_alpha);
    j["search"] = line.search ? search_object(*line.search) : Json(nullptr);
    j["blf_calls"] = line.blf_line;
    j["blf_total"] = line.blf_total;
    return j;
}

Json design_record(const DesignRecord& r) {
    Json j = Json::object();
    j["name"] = r.name;
    j["task"] = r.task;
    j["point"] = r.point;
    Json sweep = Json::object();
    for (const auto& [name, value] : r.sweep) sweep[name] = number(value);
    j["sweep"] = std::move(sweep);
    j["target"] = {{"period", number(r.period_target)}, {"mass", number(r.mass_target)}};
    put_fields(j, r.input, false);
    j["final"] = suspension_object(r.final);
    put_evaluation(j, r.evaluation, r.alpha);
    j["search"] = r.search ? search_object(*r.search) : Json(nullptr);
    if (r.design) {
        Json steps = Json::array();
        for (const DesignStep& st : r.design->steps)
            steps.push_back({{"kind", st.kind == DesignStep::Kind::period ? "period" : "thickness"},
                             {"evaluations", st.evaluations},
                             {"xu", number(st.xu)},
                             {"yu", number(st.yu)},
                             {"th", number(st.th)},
                             {"fr2", number(st.fr2)},
                             {"nlin1", number(st.nlin1)},
                             {"mass", number(st.mass)}});
        j["design"] = {{"stop", to_string(r.design->stop)},
                       {"rounds", r.design->rounds},
                       {"evaluations", r.design->evaluations},
                       {"period_stop", to_string(r.design->period_stop)},
                       {"thickness_stop", to_string(r.design->thickness_stop)},
                       {"steps", std::move(steps)}};
    } else {
        j["design"] = nullptr;
    }
    if (r.sensitivities) {
        Json sens = Json::object();
        for (const Sensitivity& p : r.sensitivities->parameters)
            sens[std::string(p.name)] = {{"step", number(p.step)},
                                         {"status", to_string(p.status)},
                                         {"resolved", p.resolved},
                                         {"dfr2", number(p.dfr2)},
                                         {"dperiod", number(p.dperiod)},
                                         {"dmass", number(p.dmass)},
                                         {"tolerance", number(p.tolerance)}};
        j["sensitivities"] = std::move(sens);
    } else {
        j["sensitivities"] = nullptr;
    }
    if (r.travel) {
        Json points = Json::array();
        for (const TravelPoint& p : *r.travel)
            points.push_back({{"angle", number(p.angle)},
                              {"status", to_string(p.status)},
                              {"fr2", number(p.fr2)},
                              {"period", number(p.period)},
                              {"nlin1", number(p.nlin1)},
                              {"mass", number(p.mass)},
                              {"xfrc", number(p.xfrc)},
                              {"yfrc", number(p.yfrc)},
                              {"torq", number(p.torq)}});
        j["travel"] = std::move(points);
    } else {
        j["travel"] = nullptr;
    }
    j["blf_calls"] = r.search ? r.search->blf_calls : r.evaluation.blf_calls;
    j["error"] = r.error.empty() ? Json(nullptr) : Json(r.error);
    return j;
}

const std::vector<std::string>& line_columns() {
    static const std::vector<std::string> columns = [] {
        LineReport full;
        full.search = SearchResult{};
        return csv_columns(line_record(full));
    }();
    return columns;
}

std::vector<std::string> design_columns(const std::vector<DesignRecord>& records) {
    DesignRecord full;
    for (const DesignRecord& r : records)
        for (const auto& [name, value] : r.sweep) {
            bool known = false;
            for (const auto& [have, unused] : full.sweep) known = known || have == name;
            if (!known) full.sweep.emplace_back(name, 0.0);
        }
    full.search = SearchResult{};
    full.design = DesignResult{};
    Sensitivities sens;
    for (const DesignRecord& r : records)
        if (r.sensitivities && sens.parameters.empty()) sens.parameters = r.sensitivities->parameters;
    if (sens.parameters.empty())
        for (const SuspensionParameter* q : sensitivity_parameters) {
            Sensitivity p;
            p.name = q->name;
            sens.parameters.push_back(p);
        }
    full.sensitivities = std::move(sens);
    full.travel = std::vector<TravelPoint>{};
    return csv_columns(design_record(full));
}

}  // namespace quelvint::records
