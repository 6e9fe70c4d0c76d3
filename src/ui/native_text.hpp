#pragma once
// Packet characters: text that on-screen keyboards and other injectors send
// as a key-down of the packet virtual key followed by character messages of
// UTF-16 code units. A hook on the window's message stream swallows them and
// collects the text here; the application drains it before each window event
// and hands it to the focused field as committed input-method text.
//
// Only Windows has such a message stream. Elsewhere nothing is installed and
// the buffer stays empty; typed text reaches the fields as input-method
// commits from the window layer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/window/event_loop.hpp"

namespace tovek::ui {

// The window messages the hook looks at.
inline constexpr std::uint32_t kMsgKillFocus = 0x0008;
inline constexpr std::uint32_t kMsgKeyDown = 0x0100;
inline constexpr std::uint32_t kMsgKeyUp = 0x0101;
inline constexpr std::uint32_t kMsgChar = 0x0102;
inline constexpr std::uint32_t kMsgDeadChar = 0x0103;
inline constexpr std::uint32_t kMsgSysKeyDown = 0x0104;
inline constexpr std::uint32_t kMsgSysKeyUp = 0x0105;
inline constexpr std::uint32_t kMsgSysChar = 0x0106;
inline constexpr std::uint32_t kVirtualKeyPacket = 0xE7;

struct NativeWindowMessage {
    std::uint32_t message = 0;
    std::uint64_t wparam = 0;
};

class NativeTextBuffer {
public:
    static constexpr std::size_t kMaxPending = 1024;

    // Returns whether the message was taken (the window layer then skips it).
    bool hook(const NativeWindowMessage& message);
    // The collected text, leaving the buffer empty.
    std::string take();
    const std::string& pending() const noexcept { return pending_; }

private:
    void append(char32_t code_point);

    std::string pending_;
    std::optional<std::uint16_t> high_surrogate_;
    bool after_packet_ = false;
};

// Creates the shared buffer. The window layer here has no native message
// stream to hook, so `hook` is left as it is.
std::shared_ptr<NativeTextBuffer> install_native_text_hook(window::MessageHook& hook);

}  // namespace tovek::ui
