// The record of one design, or of one point of a sweep, that quelvint-design
// writes: what it asked for and found on its model, the instrument, and the
// workshop's results in the workshop's units.  Every key of it is written
// here alone (design_records.cpp, workshop_json.cpp), by the rules of
// records/records.hpp.
#pragma once

#include "quelvint/physical.hpp"
#include "quelvint/quelvint.hpp"
#include "quelvint/workshop.hpp"
#include "records/records.hpp"
#include "serial/workshop/json.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvint::records {

// The workshop's results of a design: its tasks and its readouts.
struct WorkshopResults {
    std::optional<workshop::StrainDesign> strain_design;
    std::optional<workshop::Tuning> tuning;
    std::vector<workshop::AsBuiltError> as_built;  // with the tuning: every knob's as-built error
    std::optional<workshop::OptimizeResult> optimized;
    std::optional<workshop::Readouts> readouts;
    std::optional<workshop::BuildSheet> sheet;  // its svg is written to sheet_file, not into the record
    std::string sheet_file;
    // The physical model's drift with the spring's and the frame's
    // expansions, and the temperature window for +-travel at the mass.
    std::optional<physical::TemperatureWindow> temperature;
    double temperature_travel_mm = 1.0;
    std::optional<workshop::Calibration> calibration;  // calibrate: the fit and the setting
    // The yield study, and the file its histograms are written to (empty: none).
    std::optional<workshop::YieldStudy> yield_study;
    std::string histograms_file;
};

// What one design (or one point of a sweep) asked for and found.
struct DesignRecord {
    std::string name;
    std::string task;                                   // evaluate, astatic, period, mass, sensitivities, travel, ...
    Model model = Model::legacy;                        // the model the task evaluated on
    physical::Instrument instrument;                    // its instrument (the physical model's)
    std::string material;                               // the spring's material named, or empty
    bool spring_weight = false;                         // its weight from the material's density
    std::string frame_material;                         // the frame's, or empty
    std::string flexure_material;                       // the flexure strips', or empty
    std::size_t point = 0;                              // point of the design's sweep, from 0
    std::vector<std::pair<std::string, double>> sweep;  // the swept values at this point
    std::optional<double> period_target;                // s
    std::optional<double> mass_target;                  // kp
    double alpha = steel_alpha;                         // modulus temperature coefficient, 1/K
    Suspension input;                                   // the suspension as given
    Suspension final;                                   // the suspension found (= input when nothing moves)
    Evaluation evaluation;                              // of `final`
    std::optional<SearchResult> search;                 // astatic, period
    std::optional<DesignResult> design;                 // mass with a period
    std::optional<Sensitivities> sensitivities;
    std::optional<std::vector<TravelPoint>> travel;
    // The workshop's tasks and readouts, apart: a record of the other
    // tasks holds a pointer's worth of them (a long sweep keeps a window
    // of records in memory).
    std::shared_ptr<WorkshopResults> workshop;
    WorkshopResults& workshop_part() {
        if (!workshop) workshop = std::make_shared<WorkshopResults>();
        return *workshop;
    }
    std::string error;  // a task that could not be carried out: why (the figures are then zeros)
};

Json design_record(const DesignRecord& r);

// The parts of a design record: the serialiser's JSON of the instrument and
// of the workshop's results (serial/workshop/json.hpp), in the record's
// form (workshop_json.cpp says how it differs).
Json instrument_json(const physical::Instrument& in, const std::string& flexure_material = {});
Json readouts_json(const workshop::Readouts& r);
Json strain_design_json(const workshop::StrainDesign& d);
Json reading_json(const workshop::Reading& r);
Json tuning_json(const workshop::Tuning& t, const std::vector<workshop::AsBuiltError>& as_built);
Json optimize_json(const workshop::OptimizeResult& r);
Json sheet_json(const workshop::BuildSheet& b, const std::string& file);
Json temperature_json(const physical::TemperatureWindow& w, double travel_mm);
Json calibration_json(const workshop::Calibration& c);
// The yield study as the serialiser writes it, with the file of its histograms.
Json yield_json(const workshop::YieldStudy& y, const std::string& histograms_file);
// The unit a knob is changed in at the workshop and its factor from the
// suspension's unit: um, mdeg, or g for the trim weight (kp).
using workshop::knob_unit;

// The columns of design records: those of a record with every part, the
// sweep columns being the union of those in `records`, in order.
std::vector<std::string> design_columns(const std::vector<DesignRecord>& records);

}  // namespace quelvint::records
