#pragma once
// Stand-in for the native text hook until the interface's own lands: typed
// text collected by the window's message hook.

#include <memory>
#include <string>

#include "platform/window/event_loop.hpp"

namespace tovek::client {

// Typed text that the window's message hook collects between idle steps.
class NativeText {
public:
    static constexpr std::size_t kMaxPending = 1024;
    void collect(std::string_view text);
    void clear() noexcept { text_.clear(); }
    std::string take() { return std::exchange(text_, {}); }

private:
    std::string text_;
};

// Installs the hook on the loop builder's hook slot; returns the shared
// buffer it fills.
std::shared_ptr<NativeText> native_text_hook(window::MessageHook& hook);

}  // namespace tovek::client
