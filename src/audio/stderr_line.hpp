#pragma once
// One whole line to standard error, written at once so that lines of the
// output worker and the main thread never interleave.

#include <string_view>

namespace tovek::audio {

void write_stderr_line(std::string_view line);

}  // namespace tovek::audio
