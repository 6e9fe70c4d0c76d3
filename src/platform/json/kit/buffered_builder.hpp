#pragma once
// Builds a BufferedValue node by node while the text is read. Capture uses
// it for whole values; the tagged-value reader uses it to keep every member
// but the tag, so the rest is a value of its own without a copy.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::json {

class BufferedBuilder {
public:
    // Memory is reserved from `charge`, or when it is null from the cursor's.
    BufferedBuilder(Cursor& c, BufferCharge* charge) noexcept;

    // A container whose bracket the caller has dealt with; its children are
    // the nodes appended until close().
    JsonResult<std::uint32_t> open(BufferedKind kind);
    void close(std::uint32_t container, std::uint32_t count) noexcept;
    // A member key as read by the cursor (a view into the text or scratch).
    JsonStatus add_key(std::string_view key);
    // Reads one value at the cursor and appends it.
    JsonStatus capture();

    // The value, its node tape trimmed to the nodes it holds.
    BufferedValue finish() noexcept;

private:
    struct Frame {
        std::uint32_t index;
        std::uint32_t count;
        bool object;
    };

    // A new node at the end of the tape, or nullptr when the memory charge
    // was refused (the ledger's error is then in refusal_).
    detail::BufferedNode* push(BufferedKind kind);
    detail::BufferedNode* push_slow(BufferedKind kind);
    JsonError take_refusal() noexcept { return std::move(refusal_); }
    JsonStatus add_string(std::string_view s);
    JsonStatus add_number(const Number& n);
    JsonStatus charge_up_to(std::size_t bytes);
    JsonStatus capture_loop();

    Cursor& c_;
    BufferedValue value_;
    std::vector<Frame> frames_;
    JsonError refusal_;
};

}  // namespace tovek::json
