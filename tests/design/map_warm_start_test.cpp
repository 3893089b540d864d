// A design's map on the physical model: each run of consecutive points
// solved from the one before it gives the same records on any number of
// threads, and each point the cold evaluation's figures to their error
// estimates.
#include "design/design_file.hpp"
#include "design/tasks.hpp"
#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvint::designs {
namespace {

TEST(MapWarmStart, RecordsAreTheSameOnEveryThreadCountAndTheColdFiguresToTheirEstimates) {
    // The 15 s design, its first clamp over 40 um and the tilt over a degree:
    // 6 x 4 points, three runs of eight.
    const Suspension s = support::fifteen_second_design();
    std::string t = "[[design]]\nname = \"map\"\nmodel = \"physical\"\n";
    for (const std::string_view name : field_names)
        t += std::string(name) + " = " + toml_number(*field(s, name)) + "\n";
    t += "[design.sweep]\nxu = { from = " + toml_number(s.xu - 2e-3) + ", to = " + toml_number(s.xu + 2e-3) +
         ", steps = 5 }\nax = { from = 44.5, to = 45.5, steps = 3 }\n";
    const DesignFile f = parse_design_file(t, "map.toml");
    const std::vector<records::DesignRecord> one = carry_out_all(f, 1);
    ASSERT_EQ(one.size(), 24u);
    for (const unsigned jobs : {3u, 8u}) {
        const std::vector<records::DesignRecord> many = carry_out_all(f, jobs);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t i = 0; i < one.size(); ++i)
            EXPECT_EQ(records::json_line(records::design_record(one[i])),
                      records::json_line(records::design_record(many[i])))
                << jobs << " threads, point " << i;
    }
    ModelOptions m;
    m.model = Model::physical;
    for (const records::DesignRecord& r : one) {
        SCOPED_TRACE(r.point);
        const Evaluation cold = evaluate(r.final, m);
        ASSERT_TRUE(r.evaluation.converged() && cold.converged());
        ASSERT_TRUE(r.evaluation.physical && cold.physical);
        EXPECT_NEAR(r.evaluation.fr2, cold.fr2, r.evaluation.physical->fr2_error + cold.physical->fr2_error);
        EXPECT_NEAR(r.evaluation.nlin1, cold.nlin1, r.evaluation.physical->nlin1_error + cold.physical->nlin1_error);
        EXPECT_NEAR(r.evaluation.mass, cold.mass, r.evaluation.physical->mass_error + cold.physical->mass_error);
    }
}

}  // namespace
}  // namespace quelvint::designs
