// Fuzz target: the bytes are a design file.  Beyond surviving any input,
// the reader keeps its promises: a refusal says where (FILE:LINE:COLUMN)
// and nothing else escapes it, every swept value is finite, and every
// design it reads is written back by the writer and read again to the bit,
// its model, instrument, materials and workshop settings with it.
#include "designfile/design_file.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace quelvint::designs;

// A few designs are plenty to reach every rule; more only cost time.
constexpr std::size_t max_bytes = 8192;
constexpr std::size_t max_points_written = 64;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

bool placed(const std::string& message) {
    // "f.toml:LINE:COLUMN: " with LINE and COLUMN from 1.
    const std::string head = "f.toml:";
    if (message.compare(0, head.size(), head) != 0) return false;
    std::size_t i = head.size();
    for (int part = 0; part < 2; ++part) {
        const std::size_t start = i;
        while (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
        if (i == start || message[start] == '0' || i >= message.size() || message[i] != ':') return false;
        ++i;
    }
    return message.compare(i, 1, " ") == 0 && message.size() > i + 1;
}

void same(const Design& a, const Design& b, const std::string& text) {
    if (!(a.s == b.s) || a.task != b.task || a.period != b.period || a.mass != b.mass || a.alpha != b.alpha ||
        a.shape != b.shape || a.budget != b.budget || a.name != b.name)
        fail("a design written and read back is another", text);
    if (a.task == Task::travel && (a.max_angle != b.max_angle || a.points != b.points))
        fail("a travel written and read back is another", text);
    // The model, the instrument's parts and the materials named.
    if (a.model != b.model || !(a.instrument == b.instrument) || a.material != b.material ||
        a.spring_weight != b.spring_weight || a.frame_material != b.frame_material ||
        a.flexure_material != b.flexure_material)
        fail("a design's model or instrument written and read back is another", text);
    // The workshop tasks' settings.
    const WorkshopSettings &w = a.workshop, &v = b.workshop;
    if (w.min_strain_margin != v.min_strain_margin || w.unknown != v.unknown ||
        w.measured_period != v.measured_period || w.target_period != v.target_period || w.knob != v.knob ||
        w.centred != v.centred || w.min_clearance != v.min_clearance || w.objective != v.objective ||
        w.max_candidates != v.max_candidates || w.max_seconds != v.max_seconds ||
        w.screw_pitch_mm != v.screw_pitch_mm || w.tilt_lever_mm != v.tilt_lever_mm || w.sheet != v.sheet ||
        w.bounds.size() != v.bounds.size())
        fail("a design's workshop settings written and read back are others", text);
    for (std::size_t i = 0; i < w.bounds.size(); ++i)
        if (w.bounds[i].first != v.bounds[i].first || w.bounds[i].second.lo != v.bounds[i].second.lo ||
            w.bounds[i].second.hi != v.bounds[i].second.hi)
            fail("a design's bounds written and read back are others", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > max_bytes) return -1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    DesignFile file;
    try {
        file = parse_design_file(text, "f.toml");
    } catch (const InputError& e) {
        if (!placed(e.what())) fail("a refusal without its place", e.what());
        return 0;
    }
    if (file.designs.empty()) fail("a file read with no design", text);
    for (const Design& d : file.designs) {
        for (const Axis& a : d.sweep)
            for (const double v : a.values)
                if (!std::isfinite(v)) fail("a swept value that is not finite", a.name);
        if (point_count(d) > max_points_written) continue;
        for (const DesignPoint& p : points_of(d)) {
            std::string written;
            try {
                written = design_table(p.design);
            } catch (const std::invalid_argument& e) {
                // Only a circular arc's second clamp may be missing from a
                // design the reader took; the writer refuses nothing else.
                fail("the writer refuses a design the reader took", e.what());
            }
            DesignFile back;
            try {
                back = parse_design_file(written, "back.toml");
            } catch (const InputError& e) {
                fail("the reader refuses what the writer wrote", std::string(e.what()) + "\n" + written);
            }
            if (back.designs.size() != 1) fail("one design written, another number read", written);
            same(p.design, back.designs[0], written);
        }
    }
    return 0;
}
