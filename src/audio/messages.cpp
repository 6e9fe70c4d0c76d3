/*
 * Ranks voice requests field by field and turns a playback-speed word into a rate factor.
 */
#include "audio/messages.hpp"

namespace tovek::audio {

bool key_less(const VoiceRequest& a, const VoiceRequest& b) noexcept {
    if (a.rank_foreground != b.rank_foreground) return a.rank_foreground < b.rank_foreground;
    if (a.rank_plain != b.rank_plain) return a.rank_plain < b.rank_plain;
    return a.gain < b.gain;
}

float speed_factor(std::uint32_t speed_mode) noexcept {
    // Masking drops the change count: word 6, code 2, gives 2.0.
    switch (speed_mode & 3u) {
        case 0: return 0.5f;
        case 2: return 2.0f;
        default: return 1.0f;
    }
}

}  // namespace tovek::audio
