#include "design/yield_task.hpp"

#include "drawing/histogram.hpp"

#include <cstdio>

namespace quelvint::designs {

namespace {

std::string shown(const char* format, double v) {
    char b[32];
    std::snprintf(b, sizeof b, format, v);
    return b;
}
std::string percent(double f) { return shown("%.1f %%", 100.0 * f); }

drawing::Bars bars(const workshop::Histogram& h, std::string title, std::string axis, const char* none) {
    drawing::Bars b{std::move(title), std::move(axis), h.lo, h.hi, h.counts, ""};
    const auto add = [&](std::size_t n, const char* what) {
        if (n == 0) return;
        b.note += (b.note.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(h.below, "below");
    add(h.above, "above");
    add(h.missing, none);
    return b;
}

}  // namespace

void yield_task(const Design& d, const TaskHooks& hooks, records::DesignRecord& r) {
    workshop::YieldRequest q = d.workshop.yield_request();
    q.jobs = 0;  // the builds on every core: a study is one point of the design tool's pipeline
    if (hooks.yielding)
        q.progress = [&](const workshop::YieldProgress& p) {
            hooks.yielding(d, p);
            return true;
        };
    workshop::YieldStudy y = workshop::yield_study(d.s, q, model_options(d));
    r.final = d.s;
    r.evaluation = evaluate(d.s, model_options(d));
    records::WorkshopResults& w = r.workshop_part();
    w.histograms_file = d.workshop.histograms;
    if (!y.message.empty()) throw std::runtime_error(y.message);
    w.yield_study = std::move(y);
}

std::string yield_histograms_svg(const workshop::YieldStudy& y, const std::string& name) {
    const std::string knob = workshop::to_string(y.knob);
    return drawing::histograms_svg(
        {bars(y.period_histogram,
              name + ": the period of " + std::to_string(y.builds_done) + " builds before tuning (" +
                  percent(y.fraction_unstable) + " with none)",
              "period, s", "with no period"),
         bars(y.setting_histogram,
              name + ": the change of " + knob + " to " + shown("%.4g", y.target_period) + " s (" +
                  percent(y.fraction_tunable) + " of the builds)",
              "change of " + knob + ", " + std::string(field_unit(knob)), "with no setting within the range")});
}

}  // namespace quelvint::designs
