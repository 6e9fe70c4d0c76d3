#pragma once
// What the window layer reports to the application: events of the one game
// window, and raw device input that is not tied to the window (mouse motion
// for mouse look).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/window/key_code.hpp"

namespace tovek::window {

using WindowId = std::uint32_t;
using DeviceId = std::uint32_t;

// Keyboard modifier bits, as the interface keeps them.
inline constexpr std::uint32_t kModShift = 0x4;
inline constexpr std::uint32_t kModControl = 0x20;
inline constexpr std::uint32_t kModAlt = 0x100;
inline constexpr std::uint32_t kModSuper = 0x800;

enum class ElementState : std::uint8_t { Pressed, Released };

struct MouseButton {
    enum class Kind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
    Kind kind = Kind::Left;
    std::uint16_t other = 0;  // the platform's button number for Other

    friend bool operator==(const MouseButton&, const MouseButton&) = default;
};

// Sizes and positions are physical pixels.
struct Resized {
    std::uint32_t width = 0;  // 0 x 0 while minimised
    std::uint32_t height = 0;
};
struct Moved {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
struct ScaleFactorChanged {
    double scale = 1.0;
};
struct CloseRequested {};
struct Focused {
    bool focused = false;
};
// The window became fully hidden (minimised, hidden) or visible again.
struct Occluded {
    bool occluded = false;
};
struct DroppedFile {
    std::string path;
};
struct KeyboardInput {
    PhysicalKey physical;
    // What the current layout puts on the key without modifiers ("a", "1",
    // "ß"), empty for keys without a character. Typed text never comes here:
    // it arrives once, as an input-method commit.
    std::string logical;
    ElementState state = ElementState::Pressed;
    bool repeat = false;
};
struct ModifiersChanged {
    std::uint32_t bits = 0;  // kMod* bits
};
struct Ime {
    enum class Kind : std::uint8_t { Enabled, Preedit, Commit, Disabled };
    Kind kind = Kind::Commit;
    std::string text;  // pre-edit or committed text
    // Pre-edit cursor as a byte range into text, when the input method gives one.
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
};
struct CursorMoved {
    double x = 0.0;
    double y = 0.0;
};
struct CursorEntered {};
struct CursorLeft {};
struct MouseWheel {
    enum class Unit : std::uint8_t { Line, Pixel };
    Unit unit = Unit::Line;
    double dx = 0.0;
    double dy = 0.0;  // positive scrolls up (away from the user)
};
struct MouseInput {
    MouseButton button;
    ElementState state = ElementState::Pressed;
};
struct RedrawRequested {};

using WindowEvent = std::variant<Resized, Moved, ScaleFactorChanged, CloseRequested, Focused, Occluded, DroppedFile,
                                 KeyboardInput, ModifiersChanged, Ime, CursorMoved, CursorEntered, CursorLeft,
                                 MouseWheel, MouseInput, RedrawRequested>;

// Raw relative mouse motion in device units, without acceleration where the
// platform allows.
struct MouseMotion {
    double dx = 0.0;
    double dy = 0.0;
};
using DeviceEvent = std::variant<MouseMotion>;

}  // namespace tovek::window
