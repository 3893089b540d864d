/*
 * Walks a design text once, before any TOML parsing, and returns the first place where its size,
 * the parts of a dotted key or the depth of open brackets passes a bound. One cursor moves through
 * the text and carries line and column along, so a fault knows its place when it is found. Strings
 * and comments are passed over whole, which keeps the dots and brackets inside them out of the
 * counts. The counters are never reset, so a Scanner serves one text and one call of run().
 */
#include "designfile/bounds.hpp"

#include "designfile/design_file.hpp"

namespace quelvint::designs {
namespace {

bool key_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '+' || c == ':' || c == ' ' || c == '\t';
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : t_(text) {}

    std::optional<BoundFault> run() {
        if (t_.size() > max_file_bytes) {
            // Where the bound is passed.
            for (std::size_t k = 0; k < max_file_bytes; ++k) step(t_[k]);
            return fault(line_, column_,
                         "the file is larger than " + std::to_string(max_file_bytes >> 20) +
                             " MiB: no design file is (35,000 designs take about half of that); split it");
        }
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '#') {
                while (i_ < t_.size() && t_[i_] != '\n') advance();
                end_run();
            } else if (c == '"' || c == '\'') {
                // Near the end of the text compare() sees fewer than three characters and finds
                // them unequal, so "" as the last thing in a file is read as a short string.
                if (t_.compare(i_, 3, std::string(3, c)) == 0) {
                    end_run();
                    long_string(c);
                } else {
                    if (!in_run_) start_run();
                    short_string(c);
                }
            } else if (c == '.') {
                if (!in_run_) start_run();
                // With a bound of 32 the 31st dot of a run still passes (32 parts) and the 32nd is
                // refused, at the start of the run and not at the dot.
                if (++dots_ >= max_key_parts)
                    return fault(run_line_, run_column_,
                                 "a key of more than " + std::to_string(max_key_parts) +
                                     " parts: a design file's deepest is design.sweep.xu.from, of 4");
                advance();
            } else if (key_character(c)) {
                // A run starts at its first character that is not a blank.
                if (!in_run_ && c != ' ' && c != '\t') start_run();
                advance();
            } else {
                end_run();
                if (c == '[' || c == '{') {
                    if (++depth_ > max_nesting)
                        return fault(line_, column_,
                                     "arrays and tables nested more than " + std::to_string(max_nesting) +
                                         " deep: a design file nests three at most (a sweep's list in a table of "
                                         "a design)");
                } else if ((c == ']' || c == '}') && depth_ > 0) {
                    // A closing bracket with nothing open is passed over, since depth_ is unsigned
                    // and would wrap to a huge value below 0.
                    --depth_;
                }
                advance();
            }
        }
        return std::nullopt;
    }

private:
    static std::optional<BoundFault> fault(std::size_t line, std::size_t column, std::string message) {
        return BoundFault{line, column, std::move(message)};
    }

    void step(char c) {
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
            ++column_;  // a column is a character, not a byte of one
        }
    }
    void advance() { step(t_[i_++]); }

    void start_run() {
        in_run_ = true;
        dots_ = 0;
        run_line_ = line_;
        run_column_ = column_;
    }
    void end_run() { in_run_ = false; }

    // "..." or '...', which end at the line.
    void short_string(char quote) {
        advance();
        while (i_ < t_.size() && t_[i_] != quote && t_[i_] != '\n') {
            // A backslash takes the next character with it, so \" does not close a basic string. A
            // line end is not taken, because it closes the string for run(). In '...' a backslash
            // is an ordinary character.
            if (quote == '"' && t_[i_] == '\\' && i_ + 1 < t_.size() && t_[i_ + 1] != '\n') advance();
            advance();
        }
        if (i_ < t_.size() && t_[i_] == quote) advance();
    }

    // """...""" or '''...''', which may end in up to two more quotes.
    void long_string(char quote) {
        const std::string fence(3, quote);
        for (int k = 0; k < 3; ++k) advance();
        while (i_ < t_.size() && t_.compare(i_, 3, fence) != 0) {
            if (quote == '"' && t_[i_] == '\\' && i_ + 1 < t_.size()) advance();
            advance();
        }
        // Up to five quotes are taken: the three of the fence and two that belong to the text
        // before it. An unclosed string leaves nothing to take here.
        for (int k = 0; k < 5 && i_ < t_.size() && t_[i_] == quote; ++k) advance();
    }

    std::string_view t_;
    std::size_t i_ = 0;
    std::size_t line_ = 1, column_ = 1;
    std::size_t depth_ = 0;
    bool in_run_ = false;
    std::size_t dots_ = 0;
    std::size_t run_line_ = 0, run_column_ = 0;
};

}  // namespace

std::optional<BoundFault> beyond_bounds(std::string_view text) { return Scanner(text).run(); }

}  // namespace quelvint::designs
