/*
 * Writes lines straight to a file descriptor, with one shared stream each for standard error and
 * standard output, built on first use.
 */
#include "client/shell/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tovek::client {

void StandardStream::line(std::string_view text) {
    // Text and line feed share one buffer so that a single write normally carries the whole line.
    std::string buffer;
    buffer.reserve(text.size() + 1);
    buffer.append(text);
    buffer.push_back('\n');
    const char* p = buffer.data();
    std::size_t left = buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // closed or broken: the line is lost, the client goes on
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

LineOutput& standard_error() noexcept {
    static StandardStream stream(STDERR_FILENO);
    return stream;
}

LineOutput& standard_output() noexcept {
    static StandardStream stream(STDOUT_FILENO);
    return stream;
}

}  // namespace tovek::client
