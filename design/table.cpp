#include "design/table.hpp"

#include "files/printable.hpp"
#include "quelvint/units.hpp"
#include "records/warnings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quelvint::designs {
namespace {

// The format must hold one conversion for a double. The text is cut at 63 characters, which the %g
// and %e formats used here do not reach; a figure of unknown size in fixed point goes through
// column_number instead.
std::string printf_text(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A figure in a column: fixed-point with `decimals` where that fits the
// column, otherwise in powers of ten, so that a weight of 1e300 kp or an
// fr2 of -1e6 does not run into the next column.
std::string column_number(double v, int decimals, std::size_t width) {
    // The buffer has room for the largest double in fixed point, which has 309 digits before the
    // point, so the length measured below is the true one and not that of a cut text.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (std::strlen(buf) <= width) return buf;
    // Sign, digit, point, the decimals and e+300 fill width - 8 + 8.
    std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(width > 8 ? width - 8 : 0), v);
    // With width 10 and 4 decimals, 123456.7891 takes 11 characters in fixed point, so it comes
    // out with 10 - 8 = 2 decimals as 1.23e+05. At a width of 8 or less no decimals are left.
    return buf;
}

// A text wider than w is returned whole, not cut: a long cell pushes its line to the right but
// loses no digit. The width is counted in bytes.
std::string pad_left(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
std::string pad_right(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// The drift in um/K: four figures, in fixed point as far as the column
// holds them (-37960, not -3.796e+04 beside -9488).
std::string drift_text(double um_per_kelvin) {
    // Below 1e4 four significant figures never need more than four digits before the point. From
    // there on the value is rounded to a whole number, and the 11 is the width row() gives the
    // drift column, so the two must change together.
    if (std::fabs(um_per_kelvin) < 1e4) return printf_text("%.4g", um_per_kelvin);
    return column_number(std::round(um_per_kelvin), 0, 11);
}

// The heading of a swept value: the field and its unit, or the target it
// sets (beside the period and the mass found, which have their own columns).
std::string sweep_heading(const std::string& name) {
    // A swept period or mass is a target, so its heading must differ from the result columns
    // "period s" and "mass kp" of the same table. Other names get their unit, and a field without
    // one stands alone.
    if (name == "period") return "target s";
    if (name == "mass") return "target kp";
    const std::string_view unit = field_unit(name);
    return unit.empty() ? name : name + " " + std::string(unit);
}

// A design's name as the console shows it: its control characters escaped.
std::string shown_name(const std::string& name) { return files::printable(name); }

// Names a record the same way in section titles and warnings: the quoted name, then for a sweep
// point each swept value, as in design 'a' at th = 0.01.
std::string point_name(const records::DesignRecord& r) {
    std::string s = "design '" + shown_name(r.name) + "'";
    if (!r.sweep.empty()) {
        s += " at";
        for (const auto& [name, value] : r.sweep) s += " " + name + " = " + records::number_text(value);
    }
    return s;
}

// Puts a plus before positive values only; a negative one brings its own minus, and zero stays
// bare. The format must not ask for a sign itself, or positive values would show two.
std::string signed_text(const char* format, double v) { return (v > 0 ? "+" : "") + printf_text(format, v); }

std::string readouts_text(const records::DesignRecord& r, const workshop::Readouts& w) {
    std::string out = "\nworkshop readouts of " + point_name(r) + " (" + to_string(r.model) + " model)\n";
    if (w.clearance.found)
        out += "  hinge clearance      " + printf_text("%.4g", units::cm_to_mm(w.clearance.distance)) +
               " mm (least over the boom angles, at " + printf_text("%+.3f", w.clearance.boom_angle) + " rad)\n";
    else
        out += "  hinge clearance      - (no bending line)\n";
    if (w.flexure_clearance.found)
        out += "  flexure clearance    " + printf_text("%.4g", units::cm_to_mm(w.flexure_clearance.distance)) +
               " mm (least to the crossed flexure's strips, at " +
               printf_text("%+.3f", w.flexure_clearance.boom_angle) + " rad)\n";
    out += "  travel at the mass   " + printf_text("%.4g", w.travel.low_mm) + " mm to " +
           signed_text("%.4g", w.travel.high_mm) + " mm keeps the period within +-" +
           printf_text("%g", units::to_percent(workshop::default_period_band)) + " %\n";
    // With the frame named the readouts' drift is the frame-inclusive one,
    // given below with the window.
    if (!w.temperature)
        out += "  drift                " + printf_text("%.4g", w.drift_mm_per_K) +
               " mm/K of the mass along its path, the modulus's alone (alpha " + printf_text("%g", r.alpha) +
               "/K; re-trim " + printf_text("%.4g", w.mass_trim_g_per_K) + " g/K)\n";
    // The expansions of the spring and the frame move the mass too (for a
    // constant-modulus spring, more than its modulus does): the physical
    // model finds them once the design says what the frame is made of.
    if (r.model == Model::physical && !(r.workshop && r.workshop->temperature))
        out +=
            "  with the frame       - (name material and frame_material for the drift with the spring's and the "
            "frame's expansion, and the temperature window)\n";
    if (r.workshop && r.workshop->temperature) {
        const physical::TemperatureWindow& t = *r.workshop->temperature;
        if (t.status == physical::Status::converged) {
            out += "  with the frame       " + printf_text("%.4g", units::cm_to_mm(t.drift_per_kelvin)) + " mm/K (" +
                   r.material + " in " + r.frame_material + "; the modulus alone " +
                   printf_text("%.4g", units::cm_to_mm(t.modulus_drift_per_kelvin)) + " mm/K), " +
                   printf_text("%.4g", t.period_per_kelvin) + " s/K\n";
            const auto limit = [](physical::WindowLimit l) {
                return std::string(l == physical::WindowLimit::none ? "the 10 K looked at" : physical::to_string(l));
            };
            out += "  temperature window   " + printf_text("%.3g", t.low) + " K to +" + printf_text("%.3g", t.high) +
                   " K keeps the boom within +-" + printf_text("%g", r.workshop->temperature_travel_mm) +
                   " mm and the period within 10 % (ended by " + limit(t.low_limit) + ", " + limit(t.high_limit) +
                   "; the boom free under its weight)\n";
            out += "  boom re-centred      " + printf_text("%.4g", t.recentred_period_per_kelvin) +
                   " s/K of the period with the weight re-trimmed by " +
                   printf_text("%.4g", units::kp_to_g(t.recentred_mass_per_kelvin)) + " g/K\n";
            if (w.temperature)
                out += "  compensation         dE/E/dT " + printf_text("%.4g", w.temperature->compensating_modulus_tc) +
                       "/K holds the boom (now " + printf_text("%g", r.alpha) + "/K), or a frame expanding " +
                       printf_text("%.4g", w.temperature->compensating_frame_expansion) +
                       "/K; re-centred, a frame of " +
                       printf_text("%.4g", w.temperature->recentred_compensating_frame_expansion) + "/K\n";
        } else {
            out += std::string("  with the frame       - (") + physical::to_string(t.status) + ")\n";
        }
    }
    if (std::isfinite(w.clamp_period_per_cm))
        out += "  clamps' compliance   " + printf_text("%.4g", w.clamp_period_per_thickness) +
               " s per thickness of extra free length in each clamp (" + printf_text("%.4g", w.clamp_period_per_cm) +
               " s/cm)\n";
    out += "  strain margin        " + printf_text("%.4g", w.strain_margin) + "\n";
    out += "  tolerances (either way, each keeps the period within 10 %; the period and the re-trim per unit):\n";
    // And the tunable tolerance: what the tuning knob within its range brings back, and its turn per unit.
    const workshop::WorkshopUnit k = workshop::workshop_unit(w.tuning.knob);
    out += "    parameter  unit            tolerance        dT/dp s    re-trim g        tunable   " +
           std::string(workshop::to_string(w.tuning.knob)) + " " + std::string(k.unit) + "/unit   (" +
           workshop::to_string(w.tuning.knob) + " " + signed_text("%g", w.tuning.low * k.factor) + " to " +
           signed_text("%g", w.tuning.high * k.factor) + " " + std::string(k.unit) + ")\n";
    for (const workshop::Tolerance& t : w.tolerances) {
        out += "    " + pad_right(std::string(t.name), 11) + pad_right(std::string(t.unit()), 8) +
               pad_left(std::isinf(t.value) ? "none" : "+-" + printf_text("%.4g", t.value), 15) +
               pad_left(printf_text("%.4g", t.per_unit), 15) + pad_left(printf_text("%.4g", t.dmass_g), 13) +
               pad_left(std::isinf(t.tunable) ? "any" : "+-" + printf_text("%.4g", t.tunable), 15) +
               pad_left(printf_text("%.4g", t.knob_per_unit), 13) + "\n";
    }
    for (const std::string& warning : w.warnings) out += "  warning: " + files::printable(warning) + "\n";
    return out;
}

std::string workshop_text(const records::DesignRecord& r, const records::WorkshopResults& w) {
    std::string out;
    if (const auto& sd = w.strain_design) {
        out += "\nstrain design of " + point_name(r) + ": " + workshop::to_string(sd->outcome) + ", strain margin " +
               printf_text("%.4g", sd->strain_margin);
        const workshop::BandMargins& b = sd->band;
        if (std::isfinite(b.least()) && b.centre > 0.0)
            out += " over the travel band (" + printf_text("%.4g", b.centre) + " at the centre, " +
                   printf_text("%.4g", b.low) + " and " + printf_text("%.4g", b.high) + " at the band's ends)";
        out += "\n";
        out += "  the spring: th " + printf_text("%.6g", sd->suspension.th) + " cm, wi " +
               printf_text("%.6g", sd->suspension.wi) + " cm, fl " + printf_text("%.6g", sd->suspension.fl) + " cm\n";
        if (const auto& m = sd->mend) {
            out += "  mend: th " + printf_text("%.6g", m->thickness) + " cm with wi " + printf_text("%.6g", m->width) +
                   " cm holds the margin and the weight";
            out += m->length ? "; or fl " + printf_text("%.6g", *m->length) + " cm" : std::string();
            out += "\n";
            if (!m->length && !m->length_note.empty()) out += "  length: " + files::printable(m->length_note) + "\n";
        }
        if (!sd->message.empty()) out += "  " + files::printable(sd->message) + "\n";
        if (!sd->warning.empty()) out += "  " + files::printable(sd->warning) + "\n";
    }
    if (const auto& t = w.tuning) {
        const workshop::WorkshopUnit u = workshop::workshop_unit(t->knob);
        const std::string unit(u.unit);
        const std::string knob = workshop::to_string(t->knob);
        out += "\ntuning of " + point_name(r) + " by " + knob + ": " + workshop::to_string(t->outcome) + "\n";
        if (t->outcome == workshop::TuneOutcome::tuned) {
            out += "  as built " + knob + " is off by " + signed_text("%.4g", t->error * u.factor) + " " + unit +
                   "; for " + printf_text("%.6g", t->target_period) + " s change it by " +
                   signed_text("%.4g", t->correction * u.factor) + " " + unit + " (linear " +
                   signed_text("%.4g", t->linear_correction * u.factor) + ")\n";
            if (t->knob != workshop::Knob::trim)
                out += "  then re-trim by " + signed_text("%.4g", units::kp_to_g(t->retrim)) +
                       " g at the mass; untrimmed the boom rests " + printf_text("%.4g", t->untrimmed.offset_mm) +
                       " mm off centre" +
                       (t->untrimmed.period ? ", period " + printf_text("%.6g", *t->untrimmed.period) + " s" : "") +
                       "\n";
            out += "  check by re-evaluation: " +
                   (t->check.period ? "period " + printf_text("%.6g", *t->check.period) + " s"
                                    : std::string("no period")) +
                   "\n";
        } else if (!t->message.empty()) {
            out += "  " + files::printable(t->message) + "\n";
        }
        if (!w.as_built.empty()) {
            out += "  the as-built error of each knob that the measured period would mean:\n";
            for (const workshop::AsBuiltError& e : w.as_built) {
                const workshop::WorkshopUnit v = workshop::workshop_unit(e.knob);
                out += "    " + pad_right(workshop::to_string(e.knob), 9) +
                       (e.found ? pad_left(signed_text("%.4g", e.error * v.factor) + " " + std::string(v.unit), 16)
                                : "  none: " + files::printable(e.message)) +
                       "\n";
            }
        }
    }
    if (const auto& o = w.optimized) {
        out += "\noptimisation of " + point_name(r) + ": " + workshop::to_string(o->outcome) + " after " +
               std::to_string(o->candidates) + " candidates" +
               (o->screened > 0 ? " (" + std::to_string(o->screened) + " screened by the global phase)" : "") + ", " +
               std::to_string(o->evaluations) + " evaluations, " + printf_text("%.3g", o->seconds) + " s (" +
               workshop::describe(o->stop) + ")\n";
        out += "  objective " + printf_text("%.6g", o->start.objective) + " -> " +
               printf_text("%.6g", o->best.objective) + ": least tolerance " +
               printf_text("%.4g", o->best.least_tolerance) + " (" + std::string(o->best.least_tolerance_of) +
               "), travel " + printf_text("%.4g", o->best.travel_mm) + " mm\n";
        out += "  constraints:\n";
        for (const workshop::Slack& k : o->slacks)
            out += "    " + pad_right(k.name, 16) + pad_left(printf_text("%.6g", k.value), 12) + "  bound " +
                   pad_left(printf_text("%.6g", k.bound), 10) + "  slack " +
                   pad_left(printf_text("%+.4g", k.slack), 10) + (k.holds() ? "  held" : "  MISSED") + "\n";
        out += "  moves:\n";
        for (const workshop::Move& m : o->moved) {
            const std::string_view unit = field_unit(m.name);
            out += "    " + pad_right(m.name, 9) + pad_left(printf_text("%.8g", m.from), 14) + " -> " +
                   pad_left(printf_text("%.8g", m.to), 14) + " " + std::string(unit) + "\n";
        }
    }
    if (const auto& c = w.calibration) {
        const workshop::WorkshopUnit u = workshop::workshop_unit(c->knob);
        const std::string unit(u.unit), knob = workshop::to_string(c->knob);
        out += "\ncalibration of " + point_name(r) + " by " + knob + " from " + std::to_string(c->residuals.size()) +
               " readings: " + workshop::to_string(c->outcome) + "\n";
        for (const workshop::FittedUnknown& f : c->unknowns) {
            const workshop::WorkshopUnit v =
                f.name == workshop::knob_offset ? u : workshop::workshop_unit(std::string_view(f.name));
            out += "  " + pad_right(f.name == workshop::knob_offset ? knob + " offset" : f.name + " error", 14) +
                   pad_left(signed_text("%.4g", f.value * v.factor), 12) + " +- " +
                   printf_text("%.2g", f.uncertainty * v.factor) + " " + std::string(v.unit) + "\n";
        }
        out += "  readings (" + knob + " in " + unit + ": read, fitted, residual in precisions):\n";
        for (const workshop::CalibrationResidual& x : c->residuals)
            out += "    " + pad_left(printf_text("%.6g", x.setting * u.factor), 12) +
                   pad_left(x.measured ? printf_text("%.6g", *x.measured) + " s" : std::string("no period"), 14) +
                   pad_left(x.fitted ? printf_text("%.6g", *x.fitted) + " s" : std::string("no period"), 14) +
                   pad_left(printf_text("%+.3g", x.sigmas), 10) + "\n";
        if (c->succeeded())
            out += "  for " + printf_text("%.6g", c->target_period) + " s set " + knob + " to " +
                   printf_text("%.6g", c->setting * u.factor) + " +- " +
                   printf_text("%.2g", c->setting_uncertainty * u.factor) + " " + unit + "; check by re-evaluation: " +
                   (c->check.period ? "period " + printf_text("%.6g", *c->check.period) + " s"
                                    : std::string("no period")) +
                   "\n";
        if (!c->message.empty()) out += "  " + files::printable(c->message) + "\n";
    }
    if (w.readouts) out += readouts_text(r, *w.readouts);
    if (const auto& y = w.yield_study) {
        out += "\nyield of " + point_name(r) + ": " + std::to_string(y->builds_done) + " builds, " +
               printf_text("%.1f", 100.0 * y->fraction_unstable) + " % unstable before tuning, " +
               printf_text("%.1f", 100.0 * y->fraction_tunable) + " % brought to " +
               printf_text("%.4g", y->target_period) + " s by " + workshop::to_string(y->knob) + " within [" +
               printf_text("%.4g", y->knob_range.lo) + ", " + printf_text("%.4g", y->knob_range.hi) + "] " +
               std::string(field_unit(workshop::to_string(y->knob))) + "\n";
        out += "  shares of the spread:\n";
        for (const workshop::YieldShare& s : y->shares)
            out += "    " + pad_right(s.field, 18) + pad_left(printf_text("%.1f %%", 100.0 * s.share), 8) + "  " +
                   workshop::to_string(y->knob) + " " + printf_text("%+.4g", s.setting) + " for its tolerance\n";
        if (!w.histograms_file.empty()) out += "  histograms: " + files::printable(w.histograms_file) + "\n";
    }
    if (w.sheet)
        out += "\nbuild sheet of " + point_name(r) + ": " +
               (w.sheet_file.empty() ? std::string("(not written)") : files::printable(w.sheet_file)) +
               ", drawn at 1:" + std::to_string(w.sheet->scale) + "\n";
    return out;
}

}  // namespace

namespace {

// The digits for values sorted and distinct.
int digits_of_distinct(const std::vector<double>& values) {
    // With no values or only one there is no gap, the spacing stays infinite and six digits pass
    // at once. A repeated value would make it zero and demand an exact round trip, hence the need
    // for distinct values.
    double spacing = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < values.size(); ++i) spacing = std::min(spacing, values[i] - values[i - 1]);
    // Finds the fewest digits, from 6 on, at which each printed value reads back within a tenth of
    // the smallest gap, so neighbours stay distinct. For 1.0000001 and 1.0000002 the gap is 1e-7:
    // 6 and 7 digits print both as 1, and 8 digits tell them apart.
    for (int digits = 6;; ++digits) {
        bool close = true;
        for (std::size_t i = 0; close && i < values.size(); ++i)
            close = std::fabs(std::strtod(swept_value_text(values[i], digits).c_str(), nullptr) - values[i]) <=
                    0.1 * spacing;
        // Seventeen significant digits bring back any double exactly, so more could not help; the
        // stop also guarantees that the loop ends.
        if (close || digits == 17) return digits;
    }
}

}  // namespace

// Takes a copy because it sorts and removes repeats; the caller's values keep their order.
int swept_value_digits(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return digits_of_distinct(values);
}

// Builds the format from the digits, so 8 gives "%.8g". The g form drops trailing zeros, which
// keeps round values short at any number of digits.
std::string swept_value_text(double v, int digits) {
    return printf_text(("%." + std::to_string(digits) + "g").c_str(), v);
}

// The digits are chosen once for the whole set, and the texts come back in the order given,
// repeats included, so that they match the values index by index.
std::vector<std::string> swept_value_texts(const std::vector<double>& values) {
    const int digits = swept_value_digits(values);
    std::vector<std::string> out;
    for (const double v : values) out.push_back(swept_value_text(v, digits));
    return out;
}

// The boom angles of a travel whose solve failed, in order.
std::vector<double> failed_travel_angles(const records::DesignRecord& r) {
    // Stays empty when the record has no travel, so callers may test the result without looking at
    // the travel first; a non-empty result means that r.travel is set.
    std::vector<double> out;
    if (r.travel)
        for (const TravelPoint& p : *r.travel)
            if (p.status != EvalStatus::converged) out.push_back(p.angle);
    return out;
}

// A converged solve can still overflow to infinity or give NaN, so this is tested beside
// converged(). One bad figure is enough to hide all of the row's figures.
bool figures_finite(const Evaluation& e) {
    for (const double v : {e.fr2, e.nlin1, e.nlin2, e.mass, e.mass_energy, e.xfrc, e.yfrc, e.torq, e.rmin, e.rmax})
        if (!std::isfinite(v)) return false;
    return true;
}

// The first fault that applies is the one shown, so the order matters: an error comes first, then
// a design or search that stopped early, then failed solves and figures that are not finite.
// Overstrain comes last because its figures are still valid and shown.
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

// The sweep pointers must not be null and are followed only within this constructor. Names wider
// than 28 characters do not widen the column further; row() shortens them.
ResultsTable::ResultsTable(
    const std::vector<std::pair<std::string, const std::vector<std::pair<std::string, double>>*>>& rows) {
    // The names and the swept values that the rows will show, in the order
    // of their first appearance; the widths and figures come from all of them.
    std::vector<std::vector<double>> values;
    for (const auto& [name, sweep] : rows) {
        name_width_ = std::max(name_width_, std::min<std::size_t>(shown_name(name).size(), 28));
        for (const auto& [swept, value] : *sweep) {
            std::size_t c = 0;
            while (c < columns_.size() && columns_[c].name != swept) ++c;
            // A name seen for the first time opens a column and its list of values together, so
            // that one index c serves both. Designs that sweep the same field share a column.
            if (c == columns_.size()) {
                columns_.push_back({swept, sweep_heading(swept)});
                values.emplace_back();
            }
            values[c].push_back(value);
        }
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) add_values(c, std::move(values[c]));
}

// Lays out the table from the file alone, before any point is evaluated, so that rows can be
// printed as they come. Each axis gives its values once, which is enough since repeats do not
// change the digits or the width.
ResultsTable::ResultsTable(const DesignFile& file) {
    std::vector<std::vector<double>> values;
    for (const Design& d : file.designs) {
        // Leaving the design out also keeps its name and its axes from widening columns that it
        // would never fill.
        if (point_count(d) == 0) continue;  // no row
        name_width_ = std::max(name_width_, std::min<std::size_t>(shown_name(d.name).size(), 28));
        for (const Axis& a : d.sweep) {
            std::size_t c = 0;
            while (c < columns_.size() && columns_[c].name != a.name) ++c;
            if (c == columns_.size()) {
                columns_.push_back({a.name, sweep_heading(a.name)});
                values.emplace_back();
            }
            values[c].insert(values[c].end(), a.values.begin(), a.values.end());
        }
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) add_values(c, std::move(values[c]));
}

// Settles the digits first, since the width of each value depends on them, then takes the widest
// of the values and the heading.
void ResultsTable::add_values(std::size_t c, std::vector<double> values) {
    // The digits depend on the distinct values alone, however often each
    // comes: a sweep's axes tell them before its first point.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    Column& col = columns_[c];
    col.digits = digits_of_distinct(values);
    for (const double v : values) col.width = std::max(col.width, swept_value_text(v, col.digits).size());
    col.width = std::max(col.width, col.heading.size());
}

// The fixed part is spaced to match row(): a blank and then widths of 10, 11, 8, 10, 11 and 9
// before the status. A width changed there must be changed here too.
std::string ResultsTable::header() const {
    std::string out = pad_right("design", name_width_);
    for (const Column& c : columns_) out += " " + pad_left(c.heading, c.width);
    out += "   period s       nlin1   margin    mass kp  drift um/K     model  status\n";
    return out;
}

std::string ResultsTable::row(const records::DesignRecord& r) const {
    const Evaluation& e = r.evaluation;
    const std::string shown = shown_name(r.name);
    std::string name = shown.size() > name_width_ ? shown.substr(0, name_width_ - 1) + "~" : shown;
    std::string line = pad_right(name, name_width_);
    for (const Column& c : columns_) {
        std::string cell;
        for (const auto& [swept, value] : r.sweep)
            if (swept == c.name) cell = swept_value_text(value, c.digits);
        line += " " + pad_left(cell, c.width);
    }
    const bool figures = r.error.empty() && e.converged() && figures_finite(e);
    const auto period = e.period();
    line += " " + pad_left(figures && period ? column_number(*period, 4, 10) : "-", 10);
    line += " " + pad_left(figures ? printf_text("%.3e", e.nlin1) : "-", 11);
    line += " " + pad_left(figures ? column_number(e.strain_margin(), 3, 8) : "-", 8);
    line += " " + pad_left(figures ? column_number(e.mass, 5, 10) : "-", 10);
    const auto drift = e.drift_per_kelvin(r.alpha);
    line += " " + pad_left(figures && drift ? drift_text(units::cm_to_um(*drift)) : "-", 11);
    line += " " + pad_left(to_string(r.model), 9);
    line += "  " + status_text(r);
    return line + "\n";
}

// Needs no table, since it uses no column layout, and returns an empty text for a record that
// carries none of the three kinds of result.
std::string ResultsTable::more(const records::DesignRecord& r) {
    std::string out;
    if (r.sensitivities) {
        out += "\nsensitivities of " + point_name(r) +
               " (per unit of each parameter; tolerance: the change either way that moves the period by 10 %)\n";
        out += "  parameter  unit           step        dfr2/dp          dT/dp       dmass/dp      tolerance\n";
        for (const Sensitivity& p : r.sensitivities->parameters) {
            // Three cases share the columns: a failed solve shows "-", an unresolved slope shows 0
            // with tolerance "none", and a resolved one shows its numbers, or nan where no period
            // slope or tolerance was found. The mass slope depends on the solve alone.
            const bool ok = p.status == EvalStatus::converged;
            // An unresolved slope is below the solves' scatter: no bound.
            out += "  " + pad_right(std::string(p.name), 11) + pad_right(std::string(field_unit(p.name)), 8) +
                   pad_left(printf_text("%.3g", p.step), 10) +
                   pad_left(!ok          ? "-"
                            : p.resolved ? printf_text("%.6g", p.dfr2)
                                         : "0",
                            15) +
                   pad_left(!ok          ? "-"
                            : p.resolved ? printf_text("%.6g", p.dperiod.value_or(std::nan("")))
                                         : "0",
                            15) +
                   pad_left(ok ? printf_text("%.6g", p.dmass) : "-", 15) +
                   pad_left(!ok          ? "solve failed"
                            : p.resolved ? printf_text("%.4g", p.tolerance.value_or(std::nan("")))
                                         : "none",
                            15) +
                   "\n";
        }
    }
    if (r.travel) {
        out += "\ntravel of " + point_name(r) + "\n";
        out += "  angle rad        fr2     period s       xfrc kp      yfrc kp   torq kp*cm  status\n";
        for (const TravelPoint& p : *r.travel) {
            // A converged angle may still have no period, so that cell has a test of its own while
            // the force columns depend only on the solve.
            const bool ok = p.status == EvalStatus::converged;
            out += "  " + pad_left(printf_text("%+.4f", p.angle), 9) + " " +
                   pad_left(ok ? printf_text("%.6g", p.fr2) : "-", 10) + " " +
                   pad_left(ok && p.period ? column_number(*p.period, 4, 12) : "-", 12) + " " +
                   pad_left(ok ? printf_text("%.6g", p.xfrc) : "-", 13) + " " +
                   pad_left(ok ? printf_text("%.6g", p.yfrc) : "-", 12) + " " +
                   pad_left(ok ? printf_text("%.6g", p.torq) : "-", 12) + "  " + to_string(p.status) + "\n";
        }
    }
    if (r.workshop) out += workshop_text(r, *r.workshop);
    return out;
}

// For results that are all at hand. The list holds pointers into the rows, which outlive it, and
// the detail sections follow only after the last row so that the table stays in one piece.
std::string results_table(const std::vector<records::DesignRecord>& rows) {
    std::vector<std::pair<std::string, const std::vector<std::pair<std::string, double>>*>> shown;
    for (const auto& r : rows) shown.emplace_back(r.name, &r.sweep);
    const ResultsTable table(shown);
    std::string out = table.header();
    for (const auto& r : rows) out += table.row(r);
    // The tasks whose answer is more than a row.
    for (const auto& r : rows) out += ResultsTable::more(r);
    return out;
}

std::vector<std::string> result_warnings(const std::vector<records::DesignRecord>& rows) {
    ResultWarnings w;
    for (const auto& r : rows) w.add(r);
    return w.finish();
}

// The points of one sweep are told together, one line for each kind of
// fault, so that a map of a thousand points does not bury the console.
void ResultWarnings::add(const records::DesignRecord& r) {
    // A sweep goes on only while the name is the same and the point number rises. Two designs of
    // one name in a row are thus kept apart: after points 0 to 4, another point 0 closes the first
    // sweep. Rows must therefore come in order.
    if (in_sweep_ && !(r.name == sweep_name_ && !r.sweep.empty() && r.point > last_point_)) close_sweep();
    if (r.sweep.empty()) {
        const std::string who = point_name(r) + ": ";
        if (!r.error.empty()) {
            out_.push_back(who + r.error);
            // After an error there is no evaluation worth judging, so the error is the only
            // warning for this record.
            return;
        }
        // The wording is fitted to the record before the shared warnings are made: the search is
        // named after its task, and its budget is told as the number of passes actually made.
        records::WarningWords words;
        words.search_name = r.task == "period" ? "period search" : "astatic search";
        if (r.search) words.budget_words = "its budget of " + std::to_string(r.search->passes.size()) + " passes";
        for (const std::string& w : records::warnings(r.evaluation, r.search ? &*r.search : nullptr, words))
            out_.push_back(who + w);
        if (r.evaluation.converged() && !figures_finite(r.evaluation))
            out_.push_back(who +
                           "the figures are not finite numbers: the suspension's values overflow the "
                           "arithmetic; check them and their units (the table shows -)");
        if (const std::vector<double> failed = failed_travel_angles(r); !failed.empty()) {
            std::string angles;
            for (const double a : failed) angles += (angles.empty() ? "" : ", ") + printf_text("%+.4f", a);
            out_.push_back(who + "across the travel the spring cannot reach the second clamp at " +
                           std::to_string(failed.size()) + " of " + std::to_string(r.travel->size()) +
                           " boom angles (" + angles + " rad); the travel table shows - there");
        }
        if (r.design && r.design->stop != DesignStop::converged)
            out_.push_back(who + "the design stopped without holding both the mass and the period (" +
                           to_string(r.design->stop) + ", after " + std::to_string(r.design->rounds) +
                           (r.design->rounds == 1 ? " round)" : " rounds)"));
        return;
    }
    // The first point of a sweep sets the name and clears the tally, so no counts carry over from
    // the sweep before.
    if (!in_sweep_) {
        in_sweep_ = true;
        sweep_name_ = r.name;
        tally_ = Tally{};
    }
    last_point_ = r.point;
    Tally& t = tally_;
    ++t.points;
    if (!r.error.empty()) {
        // Only the first message is kept, as an example for the whole sweep; the count tells how
        // many points failed this way.
        if (t.errors++ == 0) t.first_error = r.error;
        return;
    }
    // The counts below are not exclusive: a point whose search stopped early and whose spring is
    // overstrained adds to both, so the lines of one sweep may sum to more than its points.
    if (!r.evaluation.converged() || !figures_finite(r.evaluation)) ++t.failed;
    if ((r.search && r.search->stop != SearchStop::converged) || (r.design && r.design->stop != DesignStop::converged))
        ++t.unsettled;
    if (r.evaluation.converged() && r.evaluation.overstrained()) {
        const double m = r.evaluation.strain_margin();
        // The first overstrained point sets both ends of the range, whatever they held before;
        // later ones can only widen it.
        t.margin_lo = t.over == 0 ? m : std::min(t.margin_lo, m);
        t.margin_hi = t.over == 0 ? m : std::max(t.margin_hi, m);
        ++t.over;
    }
}

// Writes one line for each kind of fault that occurred, with its share of the points, such as "3
// of 50 points"; a sweep without faults adds nothing.
void ResultWarnings::close_sweep() {
    in_sweep_ = false;
    const Tally& t = tally_;
    const std::string who = "design '" + shown_name(sweep_name_) + "', sweep: ";
    const auto of = [&](std::size_t n) { return std::to_string(n) + " of " + std::to_string(t.points) + " points "; };
    if (t.errors) out_.push_back(who + of(t.errors) + "could not be carried out (" + t.first_error + ")");
    if (t.failed)
        out_.push_back(
            who + of(t.failed) +
            "have a clamp-force solve that failed or figures that are not finite; the table shows - for them");
    if (t.unsettled) out_.push_back(who + of(t.unsettled) + "stopped without converging (see the status column)");
    // The two margins are compared as printed, not as numbers: 0.81231 and 0.81234 both read
    // 0.8123, so one value is shown instead of a range with equal ends.
    if (t.over)
        out_.push_back(who + of(t.over) + "are strained beyond the limit (strain margin " +
                       printf_text("%.4g", t.margin_lo) +
                       (printf_text("%.4g", t.margin_lo) == printf_text("%.4g", t.margin_hi)
                            ? ""
                            : " to " + printf_text("%.4g", t.margin_hi)) +
                       ")");
}

// A sweep at the end of the run has no later row to close it, so it is closed here. The list is
// moved out, so this is called once, after the last record.
std::vector<std::string> ResultWarnings::finish() {
    if (in_sweep_) close_sweep();
    return std::move(out_);
}

}  // namespace quelvint::designs
