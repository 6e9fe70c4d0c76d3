/*
 * Gathers typed text from the window's message hook into a buffer shared with the caller, and
 * empties it when focus is lost.
 */
#include "client/standin/interface.hpp"

namespace tovek::client {

void NativeText::collect(std::string_view text) {
    // Text that does not fit is dropped whole: with 1020 bytes pending, 4 more fit and 5 do not.
    if (text_.size() + text.size() > kMaxPending) return;
    text_.append(text);
}

std::shared_ptr<NativeText> native_text_hook(window::MessageHook& hook) {
    auto buffer = std::make_shared<NativeText>();
    hook = [buffer](const window::NativeMessage& message) {
        if (message.kind == window::NativeMessage::Kind::FocusLost) {
            buffer->clear();
            return false;
        }
        buffer->collect(message.text);
        return true;
    };
    return buffer;
}

}  // namespace tovek::client
