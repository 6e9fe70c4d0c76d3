#pragma once
// One input that can trigger an action, and the bindings map of the
// settings file: binding id to the inputs bound to it, in binding order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/writer.hpp"
#include "settings/key_code.hpp"

namespace tovek::settings {

struct BoundInput {
    enum class Kind : std::uint8_t { Key, Mouse, WheelUp, WheelDown };
    Kind kind = Kind::Key;
    KeyCode key = KeyCode::Backquote;  // Key only
    std::uint16_t button = 0;          // Mouse only: the input layer's button number

    static BoundInput of_key(KeyCode code) noexcept { return {Kind::Key, code, 0}; }
    static BoundInput of_mouse(std::uint16_t button) noexcept { return {Kind::Mouse, KeyCode::Backquote, button}; }
    static BoundInput wheel_up() noexcept { return {Kind::WheelUp, KeyCode::Backquote, 0}; }
    static BoundInput wheel_down() noexcept { return {Kind::WheelDown, KeyCode::Backquote, 0}; }
    friend bool operator==(const BoundInput&, const BoundInput&) = default;
};

// Binding id ("core.{action}" or "mod.{mod}.{action}", otherwise free text)
// to its inputs; ids in byte order.
using Bindings = std::map<std::string, std::vector<BoundInput>>;

// Reading: {"key": name} (the name also as {name: null}), {"mouse": 0..65535},
// "wheel_up" / "wheel_down" (also {"wheel_up": null}). Any fault refuses the
// value with the reader's error.
struct BoundInputForm {
    using value_type = BoundInput;
    static json::JsonStatus read(json::Cursor& c, BoundInput& out);
    static json::JsonStatus read(json::BufferedRef v, BoundInput& out);
};

// The written form: {"key": "KeyW"}, {"mouse": 1}, "wheel_up", "wheel_down".
void write(json::Writer& w, const BoundInput& input);

}  // namespace tovek::settings
