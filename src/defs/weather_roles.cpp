/*
 * Lists the asset roles a weather needs, each mapped to true for audio and false for visual; a
 * block that is absent adds nothing.
 */
#include "defs/weather_roles.hpp"

namespace tovek::defs {

std::map<std::string, bool> weather_asset_roles(const Weather& weather) {
    std::map<std::string, bool> roles;
    // A role put twice keeps its last kind: one named as a tornado's dust_role and again in
    // rain_audio ends up as audio.
    const auto put = [&roles](const std::string& role, bool audio) { roles.insert_or_assign(role, audio); };
    constexpr bool kVisual = false;
    constexpr bool kAudio = true;
    for (const auto& [name, tornado] : weather.tornadoes) {
        put(tornado.cloud_role, kVisual);
        put(tornado.supercell_role, kVisual);
        put(tornado.dust_role, kVisual);
        put(tornado.audio_role, kAudio);
    }
    if (weather.daylight) {
        put("map.daylight.sun", kVisual);
        put("map.daylight.moon", kVisual);
    }
    if (weather.storm) {
        put("map.weather.lightning", kVisual);
        put("map.weather.thunder", kAudio);
    }
    if (weather.rain) {
        put("map.weather.drop", kVisual);
        put("map.weather.splash", kVisual);
    }
    if (weather.clouds) put("map.weather.cloud", kVisual);
    if (weather.audio) {
        put("map.weather.wind", kAudio);
        put("map.weather.rain", kAudio);
    }
    if (weather.rain_audio) {
        // Several materials may share a role, which then appears once.
        for (const auto& [material, role] : weather.rain_audio->materials) put(role, kAudio);
        if (weather.rain_audio->water) put(*weather.rain_audio->water, kAudio);
    }
    return roles;
}

}  // namespace tovek::defs
