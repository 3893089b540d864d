// Task calibrate of a design file: the readings of its table fitted, and the
// setting of the knob that brings the instrument to the target.
#include "design/tasks.hpp"

#include <stdexcept>
#include <string>

namespace quelvint::designs {

void calibrate_task(const Design& d, const workshop::ModelCalls& calls, records::DesignRecord& r) {
    workshop::CalibrationRequest q;
    q.readings = d.workshop.readings;
    q.knob = d.workshop.knob;
    q.target_period = d.workshop.target_period;
    q.unknowns = d.workshop.unknowns;
    q.period_precision = d.workshop.period_precision;
    try {
        workshop::validate(q);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("the library refused the calibration: ") + e.what());
    }
    records::WorkshopResults& w = r.workshop_part();
    w.calibration = workshop::calibrate(d.s, q, calls);
    const workshop::Calibration& c = *w.calibration;
    // What the fit found is kept (its residuals say how far the readings
    // are from any instrument near the design); the figures are those of
    // the fitted instrument at the setting.
    r.final = c.succeeded() ? c.suspension : d.s;
    r.evaluation = calls.evaluate(r.final);
    if (!c.succeeded())
        throw std::runtime_error(std::string("calibration ") + workshop::to_string(c.outcome) + ": " + c.message);
}

}  // namespace quelvint::designs
