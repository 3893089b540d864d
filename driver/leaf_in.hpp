// Opening leaf.in for a program of the suite.
#pragma once

#include <fstream>
#include <ostream>

namespace quelvint::legacy {

// Opens `name` for reading.  When it cannot be read (missing, unreadable, a
// directory), says so in one line on `err`, naming `program`, the file and
// the system's reason, and returns false.
bool open_leaf_in(std::ifstream& in, const char* name, const char* program, std::ostream& err);

}  // namespace quelvint::legacy
