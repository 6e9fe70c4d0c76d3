/*
 * Formats installation measurements as single key=value lines and maps the replay speed byte to a
 * playback factor, with no state of its own.
 */
#include "client/presentation/content_install.hpp"
#include "net/session/installable_content.hpp"

namespace tovek::client {
namespace {

// Integer division cuts the fraction, so 1999 ns prints as 1. The 128-bit total is printed
// directly instead of being narrowed first.
std::string micros(sim::Duration d) {
    const core::u128 us = d.total_nanos() / 1000;
    return core::u128_to_string(us);
}

}  // namespace

std::string content_prepare_line(const ContentPreparation& p) {
    return "content_prepare work_us=" + micros(p.work_time()) + " longest_slice_us=" + micros(p.longest_slice()) +
           " slices=" + std::to_string(p.slices());
}

std::string content_install_line(sim::Duration controls, sim::Duration models, sim::Duration audio,
                                 sim::Duration total) {
    return "content_install controls_us=" + micros(controls) + " models_us=" + micros(models) +
           " audio_us=" + micros(audio) + " total_us=" + micros(total);
}

std::string content_cache_line(const net::InstallableContent& c) {
    return "content_cache cached_objects=" + std::to_string(c.cached_objects) +
           " downloaded_bytes=" + std::to_string(c.downloaded_bytes) +
           " provider_objects=" + std::to_string(c.provider_objects) +
           " provider_bytes=" + std::to_string(c.provider_bytes);
}

float replay_playback_speed(std::optional<std::uint8_t> replay_speed) noexcept {
    // No value means normal speed, which keeps it distinct from byte 0, half speed.
    if (!replay_speed) return 1.0f;
    switch (*replay_speed) {
        case 0: return 0.5f;
        case 2: return 2.0f;
        // Byte 1 and values above 2 both land here, so an unexpected byte plays at normal speed.
        default: return 1.0f;
    }
}

}  // namespace tovek::client
