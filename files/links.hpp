// Following a name's symbolic links by hand, to the file a write to it
// would reach, for the programs that must know that file before they write
// (to put a complete file in its place, or to see that it is one of their
// inputs).
#pragma once

#include <string>

namespace quelvint::files {

// The folder of `path`: "." for a bare name.
std::string folder_of(const std::string& path);

// Where a name leads: its symbolic links followed one by one, as the kernel
// follows them, up to the kernel's limit of 40.  Like the kernel, it does
// not follow a link that another user put into a sticky folder everyone may
// write (/tmp): only a link of this process's user or of the folder's owner.
struct Destination {
    std::string file;     // the name reached: no symbolic link (or not there at all)
    int descriptor = -1;  // a descriptor of this process that a name on the way named
    int err = 0;          // ELOOP, EACCES for such a planted link, or why a link could not be read
};
Destination follow_links(std::string path);

}  // namespace quelvint::files
