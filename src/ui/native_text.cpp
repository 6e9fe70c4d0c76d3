/*
 * Collects the UTF-16 code units that follow a packet key-down and stores them as UTF-8. hook() is
 * a small state machine: after_packet_ tells whether a character message belongs to a packet key,
 * and high_surrogate_ keeps the first half of a pair until the second arrives. Finished characters
 * go through append() into pending_, which take() hands over and empties.
 */
#include "ui/native_text.hpp"

#include <utility>

namespace tovek::ui {
namespace {

std::size_t utf8_length(char32_t c) noexcept { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

bool NativeTextBuffer::hook(const NativeWindowMessage& message) {
    switch (message.message) {
        case kMsgKeyDown:
        case kMsgSysKeyDown:
            after_packet_ = (message.wparam & 0xFFFF) == kVirtualKeyPacket;
            // A packet key-down keeps a waiting high half, because the low half may come with a
            // key-down of its own; an ordinary key abandons the pair.
            if (!after_packet_) high_surrogate_.reset();
            return false;
        case kMsgKeyUp:
        case kMsgSysKeyUp:
            after_packet_ = false;
            return false;
        case kMsgChar:
        case kMsgSysChar: {
            if (!after_packet_) return false;
            const std::uint64_t u = message.wparam;
            if (u > 0xFFFF) {
                high_surrogate_.reset();
            } else if (u >= 0xD800 && u <= 0xDBFF) {
                // Waits for its low half: 0xD83D then 0xDE00 gives 0x10000 + 0x3D * 0x400 + 0x200
                // = 0x1F600.
                high_surrogate_ = static_cast<std::uint16_t>(u);
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                // A low half with nothing waiting is dropped.
                if (const auto h = std::exchange(high_surrogate_, std::nullopt))
                    append(static_cast<char32_t>(0x10000 + (*h - 0xD800) * 0x400 + (u - 0xDC00)));
            } else {
                high_surrogate_.reset();
                append(static_cast<char32_t>(u));
            }
            return true;
        }
        case kMsgKillFocus:
            after_packet_ = false;
            high_surrogate_.reset();
            pending_.clear();
            return false;
        default:
            return false;
    }
}

void NativeTextBuffer::append(char32_t c) {
    const std::size_t n = utf8_length(c);
    // A character that does not fit is dropped whole, so pending_ never ends in a cut UTF-8
    // sequence.
    if (pending_.size() + n > kMaxPending) return;
    if (n == 1) {
        pending_.push_back(static_cast<char>(c));
    } else if (n == 2) {
        pending_.push_back(static_cast<char>(0xC0 | (c >> 6)));
        pending_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (n == 3) {
        pending_.push_back(static_cast<char>(0xE0 | (c >> 12)));
        pending_.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        pending_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        pending_.push_back(static_cast<char>(0xF0 | (c >> 18)));
        pending_.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        pending_.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        pending_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string NativeTextBuffer::take() { return std::exchange(pending_, {}); }

std::shared_ptr<NativeTextBuffer> install_native_text_hook(window::MessageHook&) {
    return std::make_shared<NativeTextBuffer>();
}

}  // namespace tovek::ui
