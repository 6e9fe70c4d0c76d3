/*
 * Looks voices up by binary search and swaps the whole list at once; the search depends on the
 * order that replace asserts.
 */
#include "audio/weather_voices.hpp"

#include <algorithm>

#include "core/assert.hpp"

namespace tovek::audio {

// The pointer leads into the vector, so it must not be kept past a replace or clear.
const VoiceRequest* WeatherVoices::find(std::uint32_t key) const noexcept {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, std::uint32_t k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

void WeatherVoices::replace(std::vector<Entry> entries) noexcept {
    // Comparing neighbours with >= catches wrong order and duplicates alike: 3, 5, 5 fails.
    TOVEK_ASSERT(std::adjacent_find(entries.begin(), entries.end(),
                                    [](const Entry& a, const Entry& b) { return a.first >= b.first; }) == entries.end(),
                 "weather voices sorted by key, each key once");
    entries_ = std::move(entries);
}

}  // namespace tovek::audio
