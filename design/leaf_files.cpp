#include "design/leaf_files.hpp"

#include "driver/input.hpp"

#include "quelvint/instrument_parameters.hpp"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace quelvint::designs {
using namespace legacy;
namespace {

// Four significant digits, for messages: 12.34567 gives 12.35. The longest result, such as
// -1.235e-308, is far within the buffer.
std::string short_number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Convergence is asked first, because a failed solve and fr^2 <= 0 both leave no period and the
// words must tell them apart.
std::string period_words(const Evaluation& e) {
    if (!e.converged()) return "no period (a solve failed)";
    const auto p = e.period();
    return p ? "period " + short_number(*p) + " s" : "no period (fr^2 <= 0)";
}

// Why a search or design stopped, when it did not converge.
std::string status_words(const records::DesignRecord& r) {
    // The first result present decides the words, so the order matters: the workshop's results
    // come before a design, a design before a search, and the bare evaluation is asked last.
    if (r.workshop && r.workshop->strain_design)
        return std::string("strain design ") + workshop::to_string(r.workshop->strain_design->outcome);
    if (r.workshop && r.workshop->tuning)
        return std::string("tuned by ") + workshop::to_string(r.workshop->tuning->knob);
    if (r.workshop && r.workshop->optimized)
        return std::string("optimisation ") + workshop::to_string(r.workshop->optimized->outcome);
    if (r.design) return std::string("design ") + to_string(r.design->stop);
    if (r.search) return std::string("search ") + to_string(r.search->stop);
    if (!r.evaluation.converged()) return "solve failed";
    // Task mass without a period solves for the thickness alone.
    return r.task == "mass" ? "thickness solved" : "evaluated";
}

// What a leaf.in line cannot hold of a design beyond its suspension: the
// physical model (the line, as written, is evaluated by the legacy one),
// the instrument's parts, the materials, alpha, the workshop's settings.
std::vector<std::string> physical_drops(const Design& d, const std::string& line) {
    std::vector<std::string> out;
    if (d.model == Model::physical) {
        std::string w =
            "model = \"physical\" is not written: quelvint evaluates the line on the legacy model, whose figures "
            "differ";
        // The design's own fr^2 (its model, its mass arm and values) and the
        // line's, as quelvint reads it back (rounded, the mass at 5 cm).
        const Evaluation design = evaluate(d.s, model_options(d)), legacy = evaluate(from_leaf_line(line).s);
        if (legacy.converged() && design.converged())
            w += " (fr^2 " + short_number(design.fr2) + " 1/s^2 of the design on the physical model, " +
                 short_number(legacy.fr2) + " of the line as written on the legacy one)";
        out.push_back(w);
        const physical::Instrument none;
        std::string parts;
        const auto part = [&](std::string_view name) { parts += (parts.empty() ? "" : ", ") + std::string(name); };
        for (const auto& p : instrument_parameters)
            if (p.row.ref(d.instrument) != p.row.ref(none)) part(p.row.name);
        if (d.instrument.mass_shape != none.mass_shape) part("mass_shape");
        if (physical::plate_modulus(d.instrument) != physical::plate_modulus(none)) part("plate");
        if (d.instrument.flexure) part("flexure");
        if (!parts.empty())
            out.push_back("the instrument's " + parts +
                          " are not written: a leaf.in line holds the suspension alone (a massless spring at "
                          "981 cm/s^2, a point mass, no hinge stiffness, the strain limit 1/280)");
    }
    if (!d.material.empty())
        out.push_back("material = \"" + d.material + "\" is not written: the line holds its modulus as em" +
                      (d.spring_weight ? ", and not its weight (spring_weight)" : ""));
    if (!d.frame_material.empty()) out.push_back("frame_material = \"" + d.frame_material + "\" is not written");
    if (d.alpha != steel_alpha)
        out.push_back("alpha = " + toml_number(d.alpha) +
                      " is not written: a leaf.in line has no modulus temperature coefficient (the legacy drift is "
                      "spring steel's)");
    if (workshop_task(d.task))
        out.push_back(std::string("the settings of task '") + to_string(d.task) + "' are not written");
    return out;
}

}  // namespace

// The tables are gathered in body and the heading is put before them at the end. Any refusal
// throws, so a caller gets the whole text or none of it. The name serves in messages, in the
// heading and in the names of the designs.
Conversion design_file_from_leaf(std::istream& leaf_in, const std::string& name) {
    std::ostringstream body;
    std::size_t searches = 0;
    std::size_t designs = 0;
    bool closed = false;
    // The lines as the run takes them: CR LF ends, and a bounded length.
    LineReader reader(leaf_in);
    // The loop ends at a closing line, at the end of the input, or when the reader gives up; which
    // of these it was is sorted out after it.
    for (std::string line; reader.next(line);) {
        const std::size_t number = reader.number();
        const std::string where = name + ":" + std::to_string(number) + ": ";
        // Column 1 first: a line whose option reads 0 (or blank) closes the
        // file whatever follows it.
        LeafLine l;
        try {
            // For an empty line substr(0, 1) is an empty string, not an exception.
            l = from_leaf_line(line.substr(0, 1));
            if (l.iopt == 0) {
                closed = true;
                break;
            }
            // The whole line is parsed only now, so text that is no number after a closing 0 does
            // not refuse the file.
            l = from_leaf_line(line);
        } catch (const std::invalid_argument& e) {
            // The parser's message does not know the file, so the place is put before it, as in
            // "leaf.in:3: ".
            throw InputError(where + e.what());
        }
        if (l.iopt > 4)
            throw InputError(where + "column 1 (iopt): option " + std::to_string(l.iopt) + " is out of range (0 to 4)");
        // The legacy program takes any value and prints asterisks for what
        // comes of it; a design file holds only springs that can exist.
        for (const std::string_view f : field_names)
            if (const std::string fault = physical_fault(f, *field(l.s, f)); !fault.empty())
                if (l.iopt != 3 || !(f == "xo" || f == "yo" || f == "wo"))
                    throw InputError(where + fault + ": a design file cannot hold it");
        // Options 2 and 3 are the astatic searches, 3 on the circular arc; options 1 and 4 both
        // become plain evaluations of the given shape.
        const bool search = l.iopt == 2 || l.iopt == 3;
        searches += search ? 1 : 0;
        ++designs;
        Design d;
        d.name = name + " line " + std::to_string(number);
        d.model = Model::legacy;  // the figures of the legacy program
        d.task = search ? Task::astatic : Task::evaluate;
        // With option 3 the arc supplies xo, yo and wo, which is why the check above lets faulty
        // values of these three pass.
        d.shape = l.iopt == 3 ? Shape::circular_arc : Shape::given;
        d.s = l.s;
        body << design_table(
            d, {"option " + std::to_string(l.iopt), "xo, yo, wo, xki, yki, di come from the arc", line, false});
        // The bound is known before the file is: a text the reader refuses
        // is not written.
        if (body.tellp() > static_cast<std::streamoff>(max_file_bytes) - 1024)
            throw InputError(name + ":" + std::to_string(number) + ": the design file would be larger than " +
                             std::to_string(max_file_bytes >> 20) +
                             " MiB, more than quelvint-design reads: convert the lines in parts");
    }
    if (reader.too_long())
        throw InputError(name + ":" + std::to_string(reader.number()) + ": the line is too long: more than " +
                         std::to_string(reader.limit()) + " bytes without a line end");
    // Asked before the line count, so that a file that cannot be read is not reported as an empty
    // one.
    if (reader.failed()) throw InputError(name + ": cannot be read after line " + std::to_string(reader.number()));
    if (reader.number() == 0) throw InputError(name + ": the file is empty: there is no suspension to convert");
    // Every line that does not close the file either adds a design or throws, so lines read with
    // no design can only mean that the first one closed it; hence the fixed ":1:".
    if (designs == 0)
        throw InputError(name +
                         ":1: the first line closes the file (0 or a blank in column 1): there is no "
                         "suspension to convert");
    Conversion converted;
    // A missing closing line is a warning and not an error. Each line read has become a design by
    // then, so the two counts in the text agree.
    if (!closed)
        converted.warnings.push_back(name + " ends after line " + std::to_string(reader.number()) +
                                     " without a closing line (0 in column 1): its " + std::to_string(designs) +
                                     (designs == 1 ? " line is" : " lines are") +
                                     " converted, as quelvint processes them before it ends with its input-error "
                                     "text");
    // The heading is made after the loop because one of its notes depends on how many searches
    // were met.
    std::ostringstream out;
    out << "# Designs read from " << comment_text(name) << " (quelvint-design --from-leaf), at the precision of its\n"
        << "# columns.  Lengths in cm, angles in degrees, em in kp/cm^2, loads in kp and kp*cm;\n"
        << "# the mass is 5 cm from the hinge unless mass_arm says otherwise.\n";
    // A single search has no other to share its passes with, so the note is for two or more.
    if (searches > 1)
        out << "# The searches of one leaf.in run share " << search_budget
            << " passes; here each design has a budget of its own.\n";
    out << body.str();
    converted.text = out.str();
    return converted;
}

LeafLines leaf_from_design_file(const DesignFile& file, const std::string& source) {
    LeafLines out;
    for (const Design& d : file.designs) {
        const std::string who = source + " design '" + d.name + "' (line " + std::to_string(d.line) + "): ";
        int iopt = 1;
        if (d.task == Task::astatic)
            iopt = d.shape == Shape::circular_arc ? 3 : 2;
        else if (d.task != Task::evaluate)
            out.warnings.push_back(who + "task '" + to_string(d.task) +
                                   "' has no legacy option: written as option 1, which evaluates the suspension");
        if (d.shape == Shape::circular_arc && d.task != Task::astatic)
            out.warnings.push_back(who + "option 1 does not make the circular arc: the line holds the given clamps");
        if (!d.sweep.empty())
            out.warnings.push_back(who + "the sweep is not written: the line holds the design's own values");
        if (d.task == Task::astatic && d.budget != search_budget)
            out.warnings.push_back(who + "budget = " + std::to_string(d.budget) + " is not written: a legacy run has " +
                                   std::to_string(search_budget) + " passes for all its searches");
        if (d.s.mass_arm != 5.0)
            out.warnings.push_back(who + "mass_arm = " + toml_number(d.s.mass_arm) +
                                   " cm is not written: the legacy program fixes the mass at 5 cm from the hinge");
        std::vector<Rounding> roundings;
        std::string line;
        try {
            line = to_leaf_line(d.s, iopt, &roundings);
            out.text += line + "\n";
        } catch (const std::invalid_argument& e) {
            throw InputError(who + e.what());
        }
        for (const std::string& w : physical_drops(d, line)) out.warnings.push_back(who + w);
        if (roundings.empty()) continue;

        // How far fr^2 moves: the slope times the rounding where the
        // sensitivities have the parameter; the width scales every force and
        // the mass alike, and the load estimates only start the solves.
        std::optional<Sensitivities> sens;
        std::string no_slopes;
        try {
            sens = sensitivities(d.s);
        } catch (const std::exception& e) {
            no_slopes = e.what();
        }
        for (const Rounding& r : roundings) {
            const double change = r.written - r.value;
            std::string w = who + std::string(r.field) + " = " + records::number_text(r.value) +
                            " cannot be written exactly in five columns: it reads back as " +
                            records::number_text(r.written) + " (" + (change > 0 ? "+" : "") + short_number(change) +
                            " " + std::string(field_unit(r.field)) + ")";
            const Sensitivity* p = sens ? sens->find(r.field) : nullptr;
            const auto signed_text = [](double v) { return (v > 0 ? "+" : "") + short_number(v); };
            if (p && p->status == EvalStatus::converged) {
                w += p->resolved ? "; fr^2 moves by about " + signed_text(p->dfr2 * change) + " 1/s^2"
                                 : "; fr^2 does not depend on it";
                if (p->dmass * change != 0.0)
                    w += (p->resolved ? " and the mass by about " : ", the mass moves by about ") +
                         signed_text(p->dmass * change) + " kp";
            } else if (r.field == "wi")
                w += "; fr^2 does not depend on the width";
            else if (r.field == "xki" || r.field == "yki" || r.field == "di")
                w += "; an estimate, which only starts the solves";
            else if (!no_slopes.empty())
                w += "; no sensitivity to tell how far fr^2 moves (" + no_slopes + ")";
            out.warnings.push_back(w);
        }
        // All of them together, from evaluations of both.
        Suspension back = from_leaf_line(line).s;
        back.mass_arm = 5.0;
        Suspension given = d.s;
        given.mass_arm = 5.0;
        const Evaluation a = evaluate(given), b = evaluate(back);
        if (a.converged() && b.converged())
            out.warnings.push_back(who + "all roundings together" +
                                   (d.model == Model::legacy ? "" : ", on the legacy model") + ": fr^2 " +
                                   short_number(a.fr2) + " becomes " + short_number(b.fr2) + " 1/s^2 (" +
                                   period_words(a) + " becomes " + period_words(b) + ")");
    }
    out.text += "0\n";
    return out;
}

// Separate from found_design, so that designs can be written after it one at a time as they are
// found.
std::string found_file_start() {
    return "# Suspensions found by quelvint-design, at full precision, to evaluate or to carry on from.\n";
}

// Gives a design table for one record, or a comment line when there is nothing to carry on from,
// so the text stays a design file either way.
std::string found_design(const records::DesignRecord& r) {
    std::string name = r.name;
    // The swept values tell the points of one sweep apart: design A at wi = 2.5 is named "A, wi =
    // 2.5".
    for (const auto& [p, v] : r.sweep) name += ", " + p + " = " + records::number_text(v);
    if (!r.error.empty()) return "\n# " + comment_text(name) + ": nothing found (" + comment_text(r.error) + ")\n";
    // Neither the task nor the sweep is copied, so the new design has the defaults for both and
    // stands for this one point.
    Design d;
    d.name = name;
    d.model = r.model;
    d.instrument = r.instrument;
    d.material = r.material;
    d.spring_weight = r.spring_weight;
    d.frame_material = r.frame_material;
    d.flexure_material = r.flexure_material;
    d.alpha = r.alpha;
    // The suspension found, not the one given; with the model, instrument and alpha above it can
    // be evaluated as it was in the run.
    d.s = r.final;
    // Becomes the note of the table, for instance "found by task mass: thickness solved, period 20
    // s".
    const std::string how = "found by task " + r.task + ": " + status_words(r) + ", " + period_words(r.evaluation);
    try {
        return design_table(d, {how, "", "", true});
    } catch (const std::invalid_argument& e) {
        // A search that ended on a value no spring has (not finite).
        return "\n# " + comment_text(name) + ": nothing found (" + comment_text(how) + ", but " +
               comment_text(e.what()) + ")\n";
    }
}

// The whole file in one string, in the order of the results; those with nothing found keep their
// place as comment lines.
std::string design_file_of_results(const std::vector<records::DesignRecord>& results) {
    std::string out = found_file_start();
    for (const records::DesignRecord& r : results) out += found_design(r);
    return out;
}

}  // namespace quelvint::designs
