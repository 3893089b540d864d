// Design files and leaf.in, both ways, and the designs found written back as
// a design file.
#pragma once

#include "design/design_file.hpp"
#include "design/design_records.hpp"

#include <istream>
#include <string>
#include <vector>

namespace quelvint::designs {

// A converted text and what it could not carry over, for standard error.
struct Conversion {
    std::string text;
    std::vector<std::string> warnings;
};

// A design file holding every line of a leaf.in up to its closing line, at
// the precision the line was read with: option 1 and 4 lines as task
// evaluate, 2 as astatic, 3 as astatic with shape "circular_arc"; each line
// itself as a comment.  A line the program would reject is an InputError
// ("leaf.in:3: columns 13-17 (wu): ..."), and so is a leaf.in with no line
// to convert (empty, or closed on its first line).  The end of the file
// ends the lines as the program's run ends them (after the lines before
// it, with its input-error text): converted, with a warning that the
// closing line is missing.
Conversion design_file_from_leaf(std::istream& leaf_in, const std::string& name);

// The designs as leaf.in lines (and the closing 0 line), and a warning for
// each thing the lines cannot hold: a value five columns cannot hold exactly
// (with how far fr^2 moves for it, from the sensitivities, and for all the
// roundings of a design together, from an evaluation), a mass arm other
// than 5 cm, a task or a sweep the legacy program does not know.
using LeafLines = Conversion;
LeafLines leaf_from_design_file(const DesignFile& file, const std::string& source);

// The suspensions the results found, as a design file whose designs
// evaluate them (a sweep point becomes a design of its own).
std::string design_file_of_results(const std::vector<records::DesignRecord>& results);
// The same file in pieces, for results that come one by one: its opening
// comment, then one design (or a comment) for each result.
std::string found_file_start();
std::string found_design(const records::DesignRecord& r);

}  // namespace quelvint::designs
