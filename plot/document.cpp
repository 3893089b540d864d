#include "plot/parts.hpp"
#include "plot/svg.hpp"

#include <cstdio>
#include <sstream>

namespace quelvint::plot {
namespace {

// The document's start.  Its height in a start tag of the same length for
// any height: blanks fill the tag up to the room of the largest, and XML
// allows blanks between the last attribute and the tag's end.  So the header
// can be written first and overwritten in place at the end, when the height
// is known.
std::string header(unsigned long long height) {
    constexpr std::size_t digits = 20;  // the largest unsigned long long
    const std::string h = std::to_string(height);
    std::string tag = drawing::document_start(drawing::number(panel_w), h);
    tag.append(2 * (digits - h.size()), ' ');
    return tag + ">\n" + "<title>quelvint: leaf-spring suspensions of leaf.in</title>\n";
}

}  // namespace

Document::Document(std::ostream& out, bool seek) : out_(out), start_(seek ? out.tellp() : std::ostream::pos_type(-1)) {
    if (start_ != std::ostream::pos_type(-1)) {
        out_ << header(0);
        return;
    }
    // No going back: the panels wait in a file that has no name, and goes
    // when it is closed.
    spool_ = std::tmpfile();
    if (spool_ == nullptr) spool_failed_ = true;
}

Document::~Document() {
    if (spool_ != nullptr) std::fclose(spool_);
}

void Document::add(const Panel& p) {
    Elements w;
    const unsigned long long h = draw_panel(w, p, static_cast<double>(height_));
    ++count_;
    height_ = h > ~0ULL - height_ ? ~0ULL : height_ + h;
    if (start_ != std::ostream::pos_type(-1)) {
        out_ << w.out;
    } else if (spool_ != nullptr && std::fwrite(w.out.data(), 1, w.out.size(), spool_) != w.out.size()) {
        spool_failed_ = true;
    }
}

void Document::finish() {
    std::string end;
    if (count_ == 0) {
        Elements w;
        w.text(20, 40, "leaf.in holds no processed line.", "font-size=\"16\"");
        end = w.out;
    }
    end += "</svg>\n";
    const unsigned long long height = count_ == 0 ? static_cast<unsigned long long>(empty_height) : height_;
    if (start_ == std::ostream::pos_type(-1)) {
        // The header with its height, then the panels from their file.
        if (spool_failed_ || spool_ == nullptr || std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) {
            out_.setstate(std::ios::failbit);
            return;
        }
        out_ << header(height);
        char buf[1 << 16];
        std::size_t n;
        while (out_ && (n = std::fread(buf, 1, sizeof buf, spool_)) > 0)
            out_.write(buf, static_cast<std::streamsize>(n));
        if (std::ferror(spool_)) out_.setstate(std::ios::failbit);
        out_ << end;
        return;
    }
    out_ << end;
    const std::ostream::pos_type at_end = out_.tellp();
    out_.seekp(start_);
    out_ << header(height);
    out_.seekp(at_end);
}

std::string standalone_svg(const Panel& panel) { return svg_document({panel}); }

std::string svg_document(const std::vector<Panel>& panels) {
    std::ostringstream s;
    Document d(s);
    for (const Panel& p : panels) d.add(p);
    d.finish();
    return s.str();
}

}  // namespace quelvint::plot
