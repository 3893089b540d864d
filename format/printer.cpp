/*
 * Runs each layout into one reused buffer, which emit then sends to the console and, if told to,
 * the file.
 */
#include "format/printer.hpp"

#include <ostream>

namespace quelvint::fieldio {

void Printer::emit(bool to_file) {
    console_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    if (to_file) file_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    // The layouts append, so leftover text would be sent again.
    buf_.clear();
}

void Printer::both(const Format& format, std::initializer_list<Value> values) {
    write(buf_, format, values);
    emit(true);
}

void Printer::both_text(std::string_view text) {
    write_text(buf_, text);
    emit(true);
}

void Printer::console(const Format& format, std::initializer_list<Value> values) {
    write(buf_, format, values);
    emit(false);
}

}  // namespace quelvint::fieldio
