/*
 * Joins the line and its newline in one buffer, so one fwrite carries both.
 */
#include "audio/stderr_line.hpp"

#include <cstdio>
#include <string>

namespace tovek::audio {

void write_stderr_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tovek::audio
