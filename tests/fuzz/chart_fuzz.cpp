// Fuzz target: the chart of a sweep, for any swept values and any figures.
// The input gives one or two swept parameters (each from, to and a count of
// steps, spread as a design file's range is, or a list of its own doubles),
// the figures of the points (periods from any fr2, strain margins from any
// rmin, some points without a figure) and the design's name.  Out comes a
// well-formed SVG document whose every coordinate is a number, of bounded
// size, or a refusal (std::invalid_argument): never a hang, a crash, or
// memory without bound.
#include "design/chart.hpp"
#include "support/svg_check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The input read a piece at a time; past its end, zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double real() {
        std::uint8_t b[8] = {};
        for (std::uint8_t& c : b) c = byte();
        double d;
        std::memcpy(&d, b, sizeof d);
        return d;
    }
    std::size_t left() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const names[] = {"xu", "ax", "period", "mass", "em", "th", "mass_arm", "wo"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quelvint;
    Bytes in(data, size);
    const std::uint8_t flags = in.byte();
    const std::size_t axes = 1 + (flags & 1);
    designs::Design d;
    d.task = static_cast<designs::Task>((flags >> 4) % 6);
    // Up to 600 values on a line (past the 400 with markers), 30 x 30 on a map.
    const std::size_t most = axes == 1 ? 600 : 30;
    for (std::size_t k = 0; k < axes; ++k) {
        designs::Axis a;
        a.name = names[in.byte() % std::size(names)];
        const std::size_t low = in.byte(), high = in.byte();
        const std::size_t count = 1 + (low | high << 8) % most;
        if (flags & (2 << k)) {  // a list of its own
            for (std::size_t i = 0; i < count; ++i) a.values.push_back(in.real());
        } else {  // from, to, steps: steps + 1 values, both ends exact
            const double from = in.real(), to = in.real();
            const std::size_t steps = count - 1;
            for (std::size_t i = 0; i <= steps; ++i)
                a.values.push_back(i == steps ? to
                                              : from + (to - from) * static_cast<double>(i) /
                                                           static_cast<double>(steps ? steps : 1));
        }
        d.sweep.push_back(std::move(a));
    }
    std::size_t n = 1;
    for (const auto& a : d.sweep) n *= a.values.size();

    // The figures: along a line between two values each, or read one by one.
    const bool listed = flags & 8;
    const double fr2_a = in.real(), fr2_b = in.real(), m_a = in.real(), m_b = in.real();
    std::vector<records::DesignRecord> points(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = points[i].evaluation;
        const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        e.rlim = 7.0;
        if (listed && in.left() >= 16) {
            e.fr2 = in.real();
            e.rmin = in.real();
        } else {
            e.fr2 = fr2_a + (fr2_b - fr2_a) * t;
            e.rmin = 7.0 * (m_a + (m_b - m_a) * t);
        }
        const std::uint8_t mask = flags & 0x80 ? in.byte() : 0;
        if (mask & 1) points[i].error = "no figure";
        if (mask & 2) e.status = EvalStatus::solve_failed;
        if (mask & 4) e.rlim = 0.0;
    }
    for (std::size_t i = 0; i < 12 && in.left() > 0; ++i) d.name += static_cast<char>(in.byte() & 0x7f);

    designs::SweepChart chart{&d, {}};
    for (const auto& p : points) chart.points.push_back(&p);
    std::string svg;
    try {
        svg = designs::sweep_charts_svg({chart});
    } catch (const std::invalid_argument&) {
        return 0;  // refused
    }
    const std::string fault = support::svg_fault(svg);
    if (!fault.empty()) {
        std::fprintf(stderr, "the chart is not well formed: %s\n", fault.c_str());
        std::abort();
    }
    if (svg.size() > 4'000'000) {
        std::fprintf(stderr, "a chart of %zu bytes\n", svg.size());
        std::abort();
    }
    return 0;
}
