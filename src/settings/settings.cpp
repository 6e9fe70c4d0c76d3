/*
 * Converts the player's settings between the Settings record and its JSON text, and answers two
 * small questions about frame pacing. Reading is driven by the field table, while writing is a
 * hand-written sequence of the same keys, so the two must be changed together. The frame cap has
 * its own reader and writer because 0 means auto in memory but is not a valid number in the file.
 */
#include "settings/settings.hpp"

#include "defs/canonical.hpp"
#include "platform/json/kit/forms.hpp"
#include "platform/json/writer.hpp"
#include "settings/text_set.hpp"

namespace tovek::settings {
namespace {

using namespace json;

constexpr FieldDesc kEndpointFields[] = {
    field<&Endpoint::address, form::Str>("address"),
    field<&Endpoint::key, form::Str>("key"),
};
constexpr RecordOf<Endpoint> kEndpoint{{"Endpoint", {}, kEndpointFields}};

// The cap is read whole first; only then are its two forms tried, so every
// bad value gives the one no-match text.
JsonStatus limit_auto(BufferedRef v, void* out) {
    bool is_auto = v.kind() == BufferedKind::String && v.string() == "auto";
    // Besides the plain string, an object whose single key is "auto" with the value null is
    // accepted. The size test comes first so that there is a key to look at, and the value is the
    // key's next sibling.
    if (v.kind() == BufferedKind::Object && v.size() == 1) {
        const BufferedRef key = v.first_child();
        is_auto = key.string() == "auto" && key.next_sibling().kind() == BufferedKind::Null;
    }
    if (!is_auto) return core::fail(custom_error("not auto"));
    static_cast<Limit*>(out)->frames_per_second = 0;
    return core::ok_unit;
}

JsonStatus limit_number(BufferedRef v, void* out) {
    // Zero is refused because it would silently mean auto. The upper bound must be tested before
    // the cast below: 4294967296 would be cut to 0 and also turn into auto.
    if (v.kind() != BufferedKind::Unsigned || v.unsigned_value() == 0 || v.unsigned_value() > UINT32_MAX) {
        return core::fail(custom_error("not a frame count"));
    }
    static_cast<Limit*>(out)->frames_per_second = static_cast<std::uint32_t>(v.unsigned_value());
    return core::ok_unit;
}

// No value fits both shapes, as one takes a string or an object and the other an unsigned number,
// so their order does not affect the result.
constexpr ShapeReader kLimitShapes[] = {&limit_auto, &limit_number};
constexpr UntaggedOf<Limit> kLimit{{"Limit", kLimitShapes}};

using IdentityBytesForm = form::Fixed<form::U8, 32>;

constexpr Presence kDefault = Presence::Default;
// Every field has default presence, so an absent key leaves the member's initial value from the
// Settings declaration.
constexpr FieldDesc kSettingsFields[] = {
    field<&Settings::name, form::Str>("name", kDefault),
    field<&Settings::coordinators, form::List<form::Rec<&kEndpoint>>>("coordinators", kDefault),
    field<&Settings::width, form::U32>("width", kDefault),
    field<&Settings::height, form::U32>("height", kDefault),
    field<&Settings::fullscreen, form::Bool>("fullscreen", kDefault),
    field<&Settings::vsync, form::Bool>("vsync", kDefault),
    field<&Settings::fps, form::Untagged<&kLimit>>("fps", kDefault),
    field<&Settings::sensitivity, form::F32>("sensitivity", kDefault),
    field<&Settings::fov, form::F32>("fov", kDefault),
    field<&Settings::master, form::F32>("master", kDefault),
    field<&Settings::game, form::F32>("game", kDefault),
    field<&Settings::ui, form::F32>("ui", kDefault),
    field<&Settings::camera_bob, form::Bool>("camera_bob", kDefault),
    field<&Settings::reduced_lightning_flashes, form::Bool>("reduced_lightning_flashes", kDefault),
    field<&Settings::help_seen, SetOf<IdentityBytesForm>>("help_seen", kDefault),
    field<&Settings::bindings, form::Map<form::List<BoundInputForm>>>("bindings", kDefault),
    field<&Settings::client_mods, PolicyForm>("client_mods", kDefault),
};
// Skipped keys have no place in Settings, so writing the record back drops them.
constexpr RecordOf<Settings> kSettings{{"Settings", {}, kSettingsFields, RecordOptions{UnknownKeys::Skip}}};

// Auto must be written as the string, since limit_number would refuse a 0 and with it the whole
// file on the next read.
void write_limit(Writer& w, Limit limit) {
    if (limit.is_auto()) {
        w.string("auto");
    } else {
        w.u64(limit.frames_per_second);
    }
}

void write_endpoint(Writer& w, const Endpoint& endpoint) {
    w.begin_object();
    w.key("address");
    w.string(endpoint.address);
    w.key("key");
    w.string(endpoint.key);
    w.end_object();
}

}  // namespace

// Differs from reading an empty object only in fullscreen, which such a file leaves false.
Settings Settings::built_in() {
    Settings s;
    s.fullscreen = true;
    return s;
}

JsonResult<Settings> read_settings_json(std::string_view text) { return read_document<form::Rec<&kSettings>>(text); }

// Each key must be spelled as in kSettingsFields. The reader would not report a mismatch: it skips
// the unknown name and gives the member its default, so the player's choice would be lost without
// an error.
std::string write_settings_json(const Settings& s) {
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink, Layout::Pretty);
    w.begin_object();
    w.key("name");
    w.string(s.name);
    w.key("coordinators");
    w.begin_array();
    for (const Endpoint& e : s.coordinators) write_endpoint(w, e);
    w.end_array();
    w.key("width");
    w.u64(s.width);
    w.key("height");
    w.u64(s.height);
    w.key("fullscreen");
    w.boolean(s.fullscreen);
    w.key("vsync");
    w.boolean(s.vsync);
    w.key("fps");
    write_limit(w, s.fps);
    w.key("sensitivity");
    w.f32(s.sensitivity);
    w.key("fov");
    w.f32(s.fov);
    w.key("master");
    w.f32(s.master);
    w.key("game");
    w.f32(s.game);
    w.key("ui");
    w.f32(s.ui);
    w.key("camera_bob");
    w.boolean(s.camera_bob);
    w.key("reduced_lightning_flashes");
    w.boolean(s.reduced_lightning_flashes);
    w.key("help_seen");
    w.begin_array();
    // Each identity becomes an inner array of 32 numbers from 0 to 255, matching the fixed-length
    // form in the field table. The set's ordering makes the output independent of the order in
    // which identities were added.
    for (const IdentityBytes& key : s.help_seen) {
        w.begin_array();
        for (const std::uint8_t b : key) w.u64(b);
        w.end_array();
    }
    w.end_array();
    w.key("bindings");
    w.begin_object();
    // An id with no inputs is still written, as an empty array, so that after reading it remains
    // distinct from an id that is absent.
    for (const auto& [id, inputs] : s.bindings) {
        w.key(id);
        w.begin_array();
        for (const BoundInput& input : inputs) write(w, input);
        w.end_array();
    }
    w.end_object();
    w.key("client_mods");
    write(w, s.client_mods);
    w.end_object();
    return out;
}

// With vsync off and an auto cap, a refresh rate of 144000 gives false and an unknown rate of 0
// gives true. With a cap of 60 the result is false for either rate, since the cap does the pacing.
bool vsync_in_effect(bool vsync, Limit fps, std::uint32_t refresh_millihertz) noexcept {
    return vsync || (fps.is_auto() && refresh_millihertz == 0);
}

// Goes through write_limit so that this text and the "fps" value in the settings file cannot drift
// apart.
std::string serialize_fps_limit(Limit limit) {
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink);
    write_limit(w, limit);
    return out;
}

}  // namespace tovek::settings
