/*
 * Prints a position as one line of text, Position { cell: ..., offset: ... }, both lists going
 * through the same list printer with their own element formatter.
 */
#include <string>

#include "core/printed_form.hpp"
#include "world/position.hpp"

namespace tovek::world {

std::string to_string(const Position& p) {
    std::string out = "Position { cell: ";
    core::append_printed_list(out, p.cell, [](std::string& o, std::int64_t c) { o += std::to_string(c); });
    out += ", offset: ";
    core::append_printed_list(out, p.offset, [](std::string& o, float v) { core::append_printed(o, v); });
    out += " }";
    return out;
}

}  // namespace tovek::world
