#pragma once
// Reading the scene records: a map's scene section, and the environment and
// ambience records that a session manifest carries in the same form.

#include <string_view>

#include "defs/scene.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {

// A position whose offsets pass the offset rule (finite, in [0, 1); -0 held
// as +0); a refused offset fails with the position's own text, at the
// position.
struct PositionForm {
    using value_type = world::Position;
    static json::JsonStatus read(json::Cursor& c, world::Position& out);
    static json::JsonStatus read(json::BufferedRef v, world::Position& out);
};

// A sound region's corner: the position as written, then admitted under the
// same offset rule as soon as it is read; a refusal is positioned by the
// region's own closing step, as every unpositioned error of a record is.
struct RegionCornerForm {
    using value_type = world::Position;
    static json::JsonStatus read(json::Cursor& c, world::Position& out);
    static json::JsonStatus read(json::BufferedRef v, world::Position& out);
};

// The records as value forms of the reading kit.
struct EnvironmentForm {
    using value_type = Environment;
    static json::JsonStatus read(json::Cursor& c, Environment& out);
    static json::JsonStatus read(json::BufferedRef v, Environment& out);
};
// A session manifest's ambience (a map's scene reads its ambience under the
// map's own position rule).
struct AmbienceForm {
    using value_type = Ambience;
    static json::JsonStatus read(json::Cursor& c, Ambience& out);
    static json::JsonStatus read(json::BufferedRef v, Ambience& out);
};
struct SceneForm {
    using value_type = Scene;
    static json::JsonStatus read(json::Cursor& c, Scene& out);
    static json::JsonStatus read(json::BufferedRef v, Scene& out);
};

// A whole document holding one scene; reading checks the form only.
json::JsonResult<Scene> read_scene(std::string_view text);
// The canonical text.
std::string write_scene(const Scene& scene);

}  // namespace tovek::defs
