// The picture of designed suspensions: one SVG panel each, drawn to scale.
#pragma once

#include "plot/panel.hpp"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quelvint::plot {

// One panel as a self-contained SVG document of its own (for a page that
// shows one suspension at a time).
std::string standalone_svg(const Panel& panel);

// The self-contained SVG 1.1 document, written to `out` a panel at a time,
// so that a picture of any number of lines costs the memory of one panel.
// The header comes first but its height (the sum of the panels' heights,
// each fitted to its drawing) is known only at the end.  On a stream that
// can go back (a file, a string stream) finish() writes the height into
// the header in place; on one that cannot (a pipe, a FIFO), or when the
// caller says `seek` false, the panels wait in an unnamed temporary file
// until finish() writes the header and copies them after it.  The bytes
// are the same either way.  Nothing else may write to `out` meanwhile.
class Document {
public:
    // Writes the header, or waits for the height.  With `seek` false the
    // stream is never asked for a position: for a stream on which a failed
    // seek counts as a failed write.
    explicit Document(std::ostream& out, bool seek = true);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void add(const Panel& p);  // writes the panel below the earlier ones
    // Writes the end of the document and its height; the stream's state
    // tells whether everything was written.
    void finish();

    std::size_t panels() const { return count_; }

private:
    std::ostream& out_;
    std::ostream::pos_type start_;
    std::FILE* spool_ = nullptr;  // the panels, where `out` cannot go back
    bool spool_failed_ = false;
    std::size_t count_ = 0;
    unsigned long long height_ = 0;  // px of the panels so far: the top of the next
};

// The whole document for the given panels, as Document writes it.
std::string svg_document(const std::vector<Panel>& panels);

}  // namespace quelvint::plot
