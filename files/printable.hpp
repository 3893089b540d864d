// Text from a user's file or command line as a console may show it: the
// control characters that a terminal obeys (escape sequences that retitle
// it, clear it, move the cursor or colour what follows) are written out as
// \xHH or \uHHHH instead, so that a name in a file can only ever be read.
#pragma once

#include <string>
#include <string_view>

namespace quelvint::files {

// `text` with every C0 control character, DEL, C1 control (U+0080 to
// U+009F), format character (the bidirectional controls such as U+202E,
// the zero-width ones such as U+200B, the byte order mark), line or
// paragraph separator and byte that is not part of valid UTF-8 escaped
// (\xHH, \uHHHH, \UHHHHHHHH); printable UTF-8 passes unchanged.  A line
// end is escaped too unless `keep_line_ends`: a message of one line stays
// one line.
std::string printable(std::string_view text, bool keep_line_ends = false);

}  // namespace quelvint::files
