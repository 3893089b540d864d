// The names of the enums a design file and the other front ends spell in
// words: each table names every member once, its to_string and its reading
// agree, and the design files write and read each member by it.
#include "designfile/design_file.hpp"

#include "quelvint/instrument_parameters.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quelvint::designs {
namespace {

// Every member of `table` named once, read back by its name, and the
// enum's to_string its name.
template <class E, std::size_t N>
void holds_every_member_once(const std::array<EnumName<E>, N>& table, std::size_t members) {
    EXPECT_EQ(N, members);
    std::set<std::string> names;
    std::set<int> values;
    for (const EnumName<E>& n : table) {
        SCOPED_TRACE(n.name);
        EXPECT_TRUE(names.insert(n.name).second);
        EXPECT_TRUE(values.insert(static_cast<int>(n.value)).second);
        EXPECT_EQ(value_in(table, n.name), n.value);
        EXPECT_EQ(std::string(to_string(n.value)), n.name);
    }
    for (std::size_t v = 0; v < members; ++v) EXPECT_TRUE(values.count(static_cast<int>(v))) << v;
    EXPECT_FALSE(value_in(table, "no such member"));
}

TEST(Names, EachTableNamesEveryMemberOnce) {
    holds_every_member_once(names_of(physical::MassShape{}), 3);
    holds_every_member_once(names_of(Task{}), static_cast<std::size_t>(Task::yield) + 1);
    holds_every_member_once(names_of(Constraint{}), 2);
    holds_every_member_once(names_of(StepKind{}), 4);
    // The form's list of shapes is the table's.
    for (std::size_t i = 0; i < mass_shape_names.size(); ++i)
        EXPECT_EQ(mass_shape_names[i], to_string(physical::mass_shape_table[i].value));
}

TEST(Names, DesignFilesWriteAndReadEachShapeAndTaskByItsName) {
    for (const EnumName<physical::MassShape>& shape : names_of(physical::MassShape{})) {
        SCOPED_TRACE(shape.name);
        const std::string text =
            "[[design]]\nname = \"s\"\nxu = -1.8\nyu = -0.6\nwu = 30.0\nxo = 7.625\nyo = -0.71\nwo = -30.0\n"
            "fl = 10.0\nax = 45.0\nfk = 64.0\nwi = 2.5\nth = 0.05\nem = 2.1e6\nxki = -0.01\nyki = 0.0\ndi = "
            "0.0\n[design.instrument]\nmass_shape = \"" +
            std::string(shape.name) + "\"\nmass_diameter = 2.0\n";
        const Design d = parse_design_file(text, "s.toml").designs.at(0);
        EXPECT_EQ(d.instrument.mass_shape, shape.value);
        const Design again = parse_design_file(design_table(d), "again.toml").designs.at(0);
        EXPECT_EQ(again.instrument.mass_shape, shape.value);
    }
    Design d =
        parse_design_file(
            "[[design]]\nname = \"t\"\nxu = -1.8\nyu = -0.6\nwu = 30.0\nxo = 7.625\nyo = -0.71\nwo = -30.0\n"
            "fl = 10.0\nax = 45.0\nfk = 64.0\nwi = 2.5\nth = 0.05\nem = 2.1e6\nxki = -0.01\nyki = 0.0\ndi = 0.0\n",
            "t.toml")
            .designs.at(0);
    for (const Task t : {Task::evaluate, Task::sensitivities, Task::build_sheet}) {
        d.task = t;
        EXPECT_EQ(parse_design_file(design_table(d), "t.toml").designs.at(0).task, t) << to_string(t);
    }
}

}  // namespace
}  // namespace quelvint::designs
