#include "design/table.hpp"

#include "files/printable.hpp"
#include "records/warnings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quelvint::designs {
namespace {

std::string printf_text(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A figure in a column: fixed-point with `decimals` where that fits the
// column, otherwise in powers of ten, so that a weight of 1e300 kp or an
// fr2 of -1e6 does not run into the next column.
std::string column_number(double v, int decimals, std::size_t width) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (std::strlen(buf) <= width) return buf;
    // Sign, digit, point, the decimals and e+300 fill width - 8 + 8.
    std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(width > 8 ? width - 8 : 0), v);
    return buf;
}

std::string pad_left(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
std::string pad_right(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// The drift in um/K: four figures, in fixed point as far as the column
// holds them (-37960, not -3.796e+04 beside -9488).
std::string drift_text(double um_per_kelvin) {
    if (std::fabs(um_per_kelvin) < 1e4) return printf_text("%.4g", um_per_kelvin);
    return column_number(std::round(um_per_kelvin), 0, 11);
}

// The heading of a swept value: the field and its unit, or the target it
// sets (beside the period and the mass found, which have their own columns).
std::string sweep_heading(const std::string& name) {
    if (name == "period") return "target s";
    if (name == "mass") return "target kp";
    const std::string_view unit = field_unit(name);
    return unit.empty() ? name : name + " " + std::string(unit);
}

// A design's name as the console shows it: its control characters escaped.
std::string shown_name(const std::string& name) { return files::printable(name); }

std::string point_name(const records::DesignRecord& r) {
    std::string s = "design '" + shown_name(r.name) + "'";
    if (!r.sweep.empty()) {
        s += " at";
        for (const auto& [name, value] : r.sweep) s += " " + name + " = " + records::number_text(value);
    }
    return s;
}

}  // namespace

std::vector<std::string> swept_value_texts(const std::vector<double>& values) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    double spacing = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < sorted.size(); ++i) spacing = std::min(spacing, sorted[i] - sorted[i - 1]);
    for (int digits = 6;; ++digits) {
        const auto text = [&](double v) { return printf_text(("%." + std::to_string(digits) + "g").c_str(), v); };
        bool close = true;
        for (std::size_t i = 0; close && i < sorted.size(); ++i)
            close = std::fabs(std::strtod(text(sorted[i]).c_str(), nullptr) - sorted[i]) <= 0.1 * spacing;
        if (close || digits == 17) {
            std::vector<std::string> out;
            for (const double v : values) out.push_back(text(v));
            return out;
        }
    }
}

// The boom angles of a travel whose solve failed, in order.
std::vector<double> failed_travel_angles(const records::DesignRecord& r) {
    std::vector<double> out;
    if (r.travel)
        for (const TravelPoint& p : *r.travel)
            if (p.status != EvalStatus::converged) out.push_back(p.angle);
    return out;
}

bool figures_finite(const Evaluation& e) {
    for (const double v : {e.fr2, e.nlin1, e.nlin2, e.mass, e.mass_energy, e.xfrc, e.yfrc, e.torq, e.rmin, e.rmax})
        if (!std::isfinite(v)) return false;
    return true;
}

std::string status_text(const records::DesignRecord& r) {
    if (!r.error.empty()) return "error";
    const Evaluation& e = r.evaluation;
    if (r.design && r.design->stop != DesignStop::converged) return to_string(r.design->stop);
    if (r.search && r.search->stop != SearchStop::converged) return to_string(r.search->stop);
    if (!e.converged()) return "solve failed at " + records::signed_angle(e.failed_angle) + " rad";
    if (!figures_finite(e)) return "figures not finite";
    if (const std::vector<double> failed = failed_travel_angles(r); !failed.empty())
        return "travel: " + std::to_string(failed.size()) + " of " + std::to_string(r.travel->size()) +
               " solves failed";
    if (e.overstrained()) return "overstrained";
    return "ok";
}

std::string results_table(const std::vector<records::DesignRecord>& rows) {
    std::vector<std::string> sweep_names;
    for (const auto& r : rows)
        for (const auto& [name, value] : r.sweep)
            if (std::find(sweep_names.begin(), sweep_names.end(), name) == sweep_names.end())
                sweep_names.push_back(name);
    std::size_t name_width = 6;
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(shown_name(r.name));
    for (const std::string& n : names) name_width = std::max(name_width, std::min<std::size_t>(n.size(), 28));

    // Each swept value's column: its texts, row by row ("" where a row does
    // not sweep it), and its width.
    struct SweepColumn {
        std::string heading;
        std::vector<std::string> cells;
        std::size_t width = 11;
    };
    std::vector<SweepColumn> columns;
    for (const auto& n : sweep_names) {
        std::vector<double> values;
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (const auto& [name, value] : rows[i].sweep)
                if (name == n) values.push_back(value), at.push_back(i);
        SweepColumn c{sweep_heading(n), std::vector<std::string>(rows.size())};
        const std::vector<std::string> texts = swept_value_texts(values);
        for (std::size_t k = 0; k < at.size(); ++k) c.cells[at[k]] = texts[k];
        for (const std::string& t : texts) c.width = std::max(c.width, t.size());
        c.width = std::max(c.width, c.heading.size());
        columns.push_back(std::move(c));
    }

    std::string out = pad_right("design", name_width);
    for (const SweepColumn& c : columns) out += " " + pad_left(c.heading, c.width);
    out += "   period s       nlin1   margin    mass kp  drift um/K  status\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const records::DesignRecord& r = rows[i];
        const Evaluation& e = r.evaluation;
        const std::string& shown = names[i];
        std::string name = shown.size() > name_width ? shown.substr(0, name_width - 1) + "~" : shown;
        std::string line = pad_right(name, name_width);
        for (const SweepColumn& c : columns) line += " " + pad_left(c.cells[i], c.width);
        const bool figures = r.error.empty() && e.converged() && figures_finite(e);
        const auto period = e.period();
        line += " " + pad_left(figures && period ? column_number(*period, 4, 10) : "-", 10);
        line += " " + pad_left(figures ? printf_text("%.3e", e.nlin1) : "-", 11);
        line += " " + pad_left(figures ? column_number(e.strain_margin(), 3, 8) : "-", 8);
        line += " " + pad_left(figures ? column_number(e.mass, 5, 10) : "-", 10);
        line += " " + pad_left(figures && e.fr2 > 0.0 ? drift_text(e.drift_per_kelvin(r.alpha) * 1e4) : "-", 11);
        line += "  " + status_text(r);
        out += line + "\n";
    }

    // The tasks whose answer is more than a row.
    for (const auto& r : rows) {
        if (r.sensitivities) {
            out += "\nsensitivities of " + point_name(r) +
                   " (per unit of each parameter; tolerance: the change either way that moves the period by 10 %)\n";
            out += "  parameter  unit           step        dfr2/dp          dT/dp       dmass/dp      tolerance\n";
            for (const Sensitivity& p : r.sensitivities->parameters) {
                const bool ok = p.status == EvalStatus::converged;
                // An unresolved slope is below the solves' scatter: no bound.
                out += "  " + pad_right(std::string(p.name), 11) + pad_right(std::string(field_unit(p.name)), 8) +
                       pad_left(printf_text("%.3g", p.step), 10) +
                       pad_left(!ok          ? "-"
                                : p.resolved ? printf_text("%.6g", p.dfr2)
                                             : "0",
                                15) +
                       pad_left(!ok          ? "-"
                                : p.resolved ? printf_text("%.6g", p.dperiod)
                                             : "0",
                                15) +
                       pad_left(ok ? printf_text("%.6g", p.dmass) : "-", 15) +
                       pad_left(!ok          ? "solve failed"
                                : p.resolved ? printf_text("%.4g", p.tolerance)
                                             : "none",
                                15) +
                       "\n";
            }
        }
        if (r.travel) {
            out += "\ntravel of " + point_name(r) + "\n";
            out += "  angle rad        fr2     period s       xfrc kp      yfrc kp   torq kp*cm  status\n";
            for (const TravelPoint& p : *r.travel) {
                const bool ok = p.status == EvalStatus::converged;
                out += "  " + pad_left(printf_text("%+.4f", p.angle), 9) + " " +
                       pad_left(ok ? printf_text("%.6g", p.fr2) : "-", 10) + " " +
                       pad_left(ok && p.period ? column_number(*p.period, 4, 12) : "-", 12) + " " +
                       pad_left(ok ? printf_text("%.6g", p.xfrc) : "-", 13) + " " +
                       pad_left(ok ? printf_text("%.6g", p.yfrc) : "-", 12) + " " +
                       pad_left(ok ? printf_text("%.6g", p.torq) : "-", 12) + "  " + to_string(p.status) + "\n";
            }
        }
    }
    return out;
}

std::vector<std::string> result_warnings(const std::vector<records::DesignRecord>& rows) {
    std::vector<std::string> out;
    // The points of one sweep are told together, one line for each kind of
    // fault, so that a map of a thousand points does not bury the console.
    struct Tally {
        std::size_t points = 0, errors = 0, failed = 0, unsettled = 0, over = 0;
        double margin_lo = 0.0, margin_hi = 0.0;
        std::string first_error;
    };
    for (std::size_t i = 0; i < rows.size();) {
        const records::DesignRecord& r = rows[i];
        if (r.sweep.empty()) {
            const std::string who = point_name(r) + ": ";
            ++i;
            if (!r.error.empty()) {
                out.push_back(who + r.error);
                continue;
            }
            records::WarningWords words;
            words.search_name = r.task == "period" ? "period search" : "astatic search";
            if (r.search) words.budget_words = "its budget of " + std::to_string(r.search->passes.size()) + " passes";
            for (const std::string& w : records::warnings(r.evaluation, r.search ? &*r.search : nullptr, words))
                out.push_back(who + w);
            if (r.evaluation.converged() && !figures_finite(r.evaluation))
                out.push_back(who +
                              "the figures are not finite numbers: the suspension's values overflow the "
                              "arithmetic; check them and their units (the table shows -)");
            if (const std::vector<double> failed = failed_travel_angles(r); !failed.empty()) {
                std::string angles;
                for (const double a : failed) angles += (angles.empty() ? "" : ", ") + printf_text("%+.4f", a);
                out.push_back(who + "across the travel the spring cannot reach the second clamp at " +
                              std::to_string(failed.size()) + " of " + std::to_string(r.travel->size()) +
                              " boom angles (" + angles + " rad); the travel table shows - there");
            }
            if (r.design && r.design->stop != DesignStop::converged)
                out.push_back(who + "the design stopped without holding both the mass and the period (" +
                              to_string(r.design->stop) + ", after " + std::to_string(r.design->rounds) +
                              (r.design->rounds == 1 ? " round)" : " rounds)"));
            continue;
        }
        Tally t;
        std::size_t j = i;
        for (; j < rows.size() && rows[j].name == r.name && !rows[j].sweep.empty() &&
               (j == i || rows[j].point > rows[j - 1].point);
             ++j) {
            const records::DesignRecord& p = rows[j];
            ++t.points;
            if (!p.error.empty()) {
                if (t.errors++ == 0) t.first_error = p.error;
                continue;
            }
            if (!p.evaluation.converged() || !figures_finite(p.evaluation)) ++t.failed;
            if ((p.search && p.search->stop != SearchStop::converged) ||
                (p.design && p.design->stop != DesignStop::converged))
                ++t.unsettled;
            if (p.evaluation.converged() && p.evaluation.overstrained()) {
                const double m = p.evaluation.strain_margin();
                t.margin_lo = t.over == 0 ? m : std::min(t.margin_lo, m);
                t.margin_hi = t.over == 0 ? m : std::max(t.margin_hi, m);
                ++t.over;
            }
        }
        i = j;
        const std::string who = "design '" + shown_name(r.name) + "', sweep: ";
        const auto of = [&](std::size_t n) {
            return std::to_string(n) + " of " + std::to_string(t.points) + " points ";
        };
        if (t.errors) out.push_back(who + of(t.errors) + "could not be carried out (" + t.first_error + ")");
        if (t.failed)
            out.push_back(
                who + of(t.failed) +
                "have a clamp-force solve that failed or figures that are not finite; the table shows - for them");
        if (t.unsettled) out.push_back(who + of(t.unsettled) + "stopped without converging (see the status column)");
        if (t.over)
            out.push_back(who + of(t.over) + "are strained beyond the limit (strain margin " +
                          printf_text("%.4g", t.margin_lo) +
                          (printf_text("%.4g", t.margin_lo) == printf_text("%.4g", t.margin_hi)
                               ? ""
                               : " to " + printf_text("%.4g", t.margin_hi)) +
                          ")");
    }
    return out;
}

}  // namespace quelvint::designs
