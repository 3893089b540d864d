/*
 * Compiles a format string by recursive descent into a flat item list, then walks that list once
 * to lay values out as text or to pull them from a line's columns. The walks keep the column
 * position and pair fields with values in order, leaving the conversion of a single number to the
 * put_ and get_ functions. A malformed format or a value of the wrong kind throws, whereas
 * unreadable input comes back as a ReadResult.
 */
#include "format/record.hpp"

#include "format/fields.hpp"

#include <cstdio>
#include <stdexcept>

namespace quelvint::fieldio {
namespace {

// The parsing methods share one cursor, p_, and each leaves it just past what it took. The source
// is only viewed, so it must outlive the parse; the items own copies of their text.
class Compiler {
public:
    explicit Compiler(std::string_view s) : s_(s) {}

    std::vector<Item> run() {
        skip_blanks();
        expect('(');
        std::vector<Item> items = list();
        expect(')');
        skip_blanks();
        if (p_ != s_.size()) fail("text after the closing parenthesis");
        return items;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw std::logic_error("format " + std::string(s_) + ": " + what + " at offset " + std::to_string(p_));
    }

    void skip_blanks() {
        while (p_ < s_.size() && s_[p_] == ' ') ++p_;
    }

    void expect(char c) {
        skip_blanks();
        if (p_ >= s_.size() || s_[p_] != c) fail("unexpected character");
        ++p_;
    }

    bool digit() const { return p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9'; }

    int number() {
        if (!digit()) fail("number expected");
        int n = 0;
        while (digit()) n = n * 10 + (s_[p_++] - '0');
        return n;
    }

    // Entries up to (not including) the closing parenthesis of this list.
    std::vector<Item> list() {
        std::vector<Item> items;
        for (;;) {
            skip_blanks();
            if (p_ >= s_.size()) fail("missing closing parenthesis");
            const char c = s_[p_];
            // Left for the caller's expect, which is how run and the group branch each close their
            // own list.
            if (c == ')') return items;
            // Commas are skipped, not required: (i3i4) and (i3,,i4) compile alike.
            if (c == ',') {
                ++p_;
            } else if (c == '/') {
                ++p_;
                items.push_back({Item::Kind::record_end, 0, 0, {}});
            } else if (c == '\'') {
                // A doubled apostrophe is no escape: 'a''b' makes two literals that print as ab.
                const std::size_t end = s_.find('\'', p_ + 1);
                if (end == std::string_view::npos) fail("unterminated literal");
                items.push_back({Item::Kind::literal, 0, 0, std::string(s_.substr(p_ + 1, end - p_ - 1))});
                p_ = end + 1;
            } else {
                // A count goes with x, a group or a field; 2/ ends in descriptor() and fails as
                // unknown.
                const int count = digit() ? number() : 1;
                skip_blanks();
                if (p_ >= s_.size()) fail("descriptor expected");
                const char letter = s_[p_];
                if (letter == 'x') {
                    ++p_;
                    items.push_back({Item::Kind::skip, count, 0, {}});
                } else if (letter == '(') {
                    ++p_;
                    const std::vector<Item> group = list();
                    expect(')');
                    // Expanding here spares the walks any nesting: 2(i3,x) becomes i3, skip 1, i3,
                    // skip 1.
                    for (int n = 0; n < count; ++n) items.insert(items.end(), group.begin(), group.end());
                } else {
                    const Item field = descriptor();
                    for (int n = 0; n < count; ++n) items.push_back(field);
                }
            }
        }
    }

    Item descriptor() {
        const char letter = s_[p_++];
        Item item{};
        if (letter == 'i')
            item.kind = Item::Kind::integer;
        else if (letter == 'f')
            item.kind = Item::Kind::fixed;
        else if (letter == 'd')
            item.kind = Item::Kind::exponent;
        else
            fail("unknown descriptor");
        // No blanks are skipped inside a descriptor, so f 7.3 fails here.
        item.w = number();
        if (item.kind != Item::Kind::integer) {
            if (p_ >= s_.size() || s_[p_] != '.') fail("decimals expected");
            ++p_;
            item.d = number();
        }
        // With d at most 30, put_exponent finds the digit after the mantissa among those it
        // generates; a positive w keeps the casts to unsigned widths valid.
        if (item.w <= 0 || item.w > 100 || item.d > 30) fail("field width or decimals out of range");
        return item;
    }

    std::string_view s_;
    std::size_t p_ = 0;
};

// The record being built.  The position only ever moves right, so text is
// always appended at it, after blanks that fill any gap a skip left.
struct Line {
    std::string& out;
    std::size_t start;  // where this record begins in `out`
    std::size_t pos = 0;

    // A skip moves only pos. After a two-character literal and 3x, pos is 5 and the record holds 2
    // characters, so three blanks go in.
    void gap() {
        const std::size_t len = out.size() - start;
        if (pos > len) out.append(pos - len, ' ');
    }
    void finish() {
        out.push_back('\n');
        start = out.size();
        pos = 0;
    }
};

}  // namespace

Format::Format(std::string_view source) : source_(source), items_(Compiler(source).run()) {}

void write(std::string& out, const Format& format, std::span<const Value> values) {
    Line line{out, out.size()};
    std::size_t next = 0;
    for (const Item& item : format.items()) {
        switch (item.kind) {
            case Item::Kind::literal:
                line.gap();
                out.append(item.text);
                line.pos += item.text.size();
                continue;
            case Item::Kind::skip:
                line.pos += static_cast<std::size_t>(item.w);
                continue;
            case Item::Kind::record_end:
                line.gap();
                line.finish();
                continue;
            default:
                break;
        }
        // Literals before the unfilled field are already written: (' xu=',f7.3,' yu=',f7.3) with
        // one value gives 4 + 7 + 4 columns. Surplus values are ignored, as the format is not
        // walked again.
        if (next == values.size()) break;  // no value left: the walk ends here
        const Value& v = values[next++];
        line.gap();
        if (item.kind == Item::Kind::integer) {
            if (v.kind != Value::Kind::integer) throw std::logic_error("real value for an integer field");
            put_integer(out, v.i, item.w);
        } else {
            if (v.kind != Value::Kind::real) throw std::logic_error("integer value for a real field");
            if (item.kind == Item::Kind::fixed)
                put_fixed(out, v.r, item.w, item.d);
            else
                put_exponent(out, v.r, item.w, item.d);
        }
        line.pos += static_cast<std::size_t>(item.w);
    }
    // Runs after a closing / as well, so (i3/) yields the number's line and then an empty one.
    line.gap();
    line.finish();
}

void write(std::string& out, const Format& format, std::initializer_list<Value> values) {
    write(out, format, std::span<const Value>(values.begin(), values.size()));
}

void write_text(std::string& out, std::string_view text) {
    out.push_back(' ');
    out.append(text);
    out.push_back('\n');
}

ReadResult read(std::string_view line, const Format& format, std::span<const Target> targets) {
    ReadResult result;
    std::size_t pos = 0;
    std::size_t next = 0;
    for (const Item& item : format.items()) {
        if (item.kind == Item::Kind::skip) {
            pos += static_cast<std::size_t>(item.w);
            continue;
        }
        // Tested before the targets run out, so a literal or / after the last filled field still
        // throws.
        if (item.kind != Item::Kind::integer && item.kind != Item::Kind::fixed)
            throw std::logic_error("format " + std::string(format.source()) + " cannot be read");
        if (next == targets.size()) break;
        const Target& t = targets[next];
        // substr shortens a field cut off by the line's end but throws for a start beyond it,
        // hence the test. An empty field converts to zero.
        const std::string_view field =
            pos < line.size() ? line.substr(pos, static_cast<std::size_t>(item.w)) : std::string_view{};
        bool ok = false;
        if (item.kind == Item::Kind::integer) {
            if (t.kind != Target::Kind::integer) throw std::logic_error("real variable for an integer field");
            // The target is assigned only on success; those before a failing one keep their new
            // values.
            if (const auto v = get_integer(field)) *t.i = *v, ok = true;
        } else {
            if (t.kind != Target::Kind::real) throw std::logic_error("integer variable for a real field");
            if (const auto v = get_fixed(field, item.d)) *t.r = *v, ok = true;
        }
        if (!ok) {
            result.status = ReadResult::Status::error;
            result.field = next;
            // pos counts from 0: a field after 7x starts at pos 7 and is reported as column 8.
            result.column = static_cast<int>(pos) + 1;
            result.width = item.w;
            result.raw = std::string(field);
            return result;
        }
        ++next;
        pos += static_cast<std::size_t>(item.w);
    }
    return result;
}

std::string quoted(std::string_view raw) {
    std::string s = "\"";
    for (const char ch : raw) {
        // Where char is signed, a byte such as 0xe9 would be negative and reach the hex format
        // sign-extended instead of as two digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c == '\t') {
            s += "\\t";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

}  // namespace quelvint::fieldio
