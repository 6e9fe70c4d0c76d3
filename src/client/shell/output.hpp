#pragma once
// Where the application's lines go. Diagnostics and failure lines go to
// standard error; a failed write is ignored (a client whose standard error
// is closed keeps running). Tests capture the lines instead.

#include <string>
#include <string_view>
#include <vector>

namespace tovek::client {

class LineOutput {
public:
    virtual ~LineOutput() = default;
    // One line without its line feed.
    virtual void line(std::string_view text) = 0;
};

class StandardStream final : public LineOutput {
public:
    explicit StandardStream(int fd) : fd_(fd) {}
    void line(std::string_view text) override;

private:
    int fd_;
};

LineOutput& standard_error() noexcept;
LineOutput& standard_output() noexcept;

class CapturedLines final : public LineOutput {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};


}  // namespace tovek::client
