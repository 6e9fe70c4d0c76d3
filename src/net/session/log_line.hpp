#pragma once
// Standard-error lines of the session. Every line goes through one sink so
// tests can capture them; the standard sink makes outside text inert first.

#include <string>
#include <string_view>

namespace tovek::net {

// Control characters (C0, DEL, C1), bidirectional overrides and isolates
// (U+202A..U+202E, U+2066..U+2069) and bytes that are not UTF-8 become
// "\u{...}" escapes; everything else is kept.
std::string escape_log_text(std::string_view text);

class LineSink {
public:
    virtual ~LineSink() = default;
    // One line without its line feed.
    virtual void write_line(std::string_view line) = 0;
};

// Writes escape_log_text(line) and a line feed to standard error.
class StandardErrorSink final : public LineSink {
public:
    void write_line(std::string_view line) override;
};

LineSink& standard_error_sink() noexcept;

}  // namespace tovek::net
