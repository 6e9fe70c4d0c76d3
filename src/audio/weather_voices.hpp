#pragma once
// The looping voices of the weather's moving sources (the tornadoes' roar),
// by the key the server gave their source: one entry a key, kept sorted by
// key in one vector. The keys are the server's, so no hash of them is
// trusted; the ambience walks the entries in key order.

#include <cstdint>
#include <utility>
#include <vector>

#include "audio/messages.hpp"

namespace tovek::audio {

class WeatherVoices {
public:
    using Entry = std::pair<std::uint32_t, VoiceRequest>;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }
    std::vector<Entry>::const_iterator begin() const noexcept { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const noexcept { return entries_.end(); }
    // The voice of a key; none when the key has none.
    const VoiceRequest* find(std::uint32_t key) const noexcept;

    // Puts `entries` in place of the voices: sorted by key, no key twice.
    void replace(std::vector<Entry> entries) noexcept;

private:
    std::vector<Entry> entries_;
};

}  // namespace tovek::audio
