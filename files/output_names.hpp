// The names of the files one run of a program reads and writes, checked
// before anything is read or written: a name that cannot be a file, an
// output that is a folder, an output that would overwrite an input, and two
// outputs that are one file are each a command line to mend.
#pragma once

#include <string>
#include <vector>

namespace quelvint::files {

// Why `name` cannot name a file, for an option's check (empty when it can).
std::string file_name_fault(const std::string& name);

// Whether two names are one file: the same device and inode when both
// exist, else the same path once the symbolic links on the way (a link not
// yet leading anywhere included), "." and ".." are resolved, so that a name
// not there yet counts as the file a write to it would make.
bool same_file(const std::string& a, const std::string& b);

// A file of the run, as the messages name it.
struct RunFile {
    std::string what;     // "--json", "leaf.out", "the design file"
    std::string name;     // the name it is opened by
    bool given = false;   // named on the command line (else the program's own name for it)
    std::string place{};  // "FILE:LINE:COLUMN" where a file names it, or empty: a message about it begins there
};

// What is wrong with the outputs, in words to follow "<program>: " and
// saying how to mend it, or empty when nothing is: a given output that is a
// folder, an output that is one of the inputs, an output that is an earlier
// one of `outputs`.
std::string output_clash(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

}  // namespace quelvint::files
