/*
 * Turns things that move in the world into looping voices, once for entities and once for
 * tornadoes. Entity loops are pulled one by one from a source and kept in mixer.entity_loops, from
 * which the ambient slots of the listener frame are rebuilt. Tornado samples become the new
 * contents of mixer.weather_voices, which this code does not place in slots. Both paths carry a
 * voice's request over under its key, so a sound that goes on keeps its voice id.
 */
#include "audio/moving_sources.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "audio/spatial.hpp"
#include "sim/weather_hash.hpp"

namespace tovek::audio {

// Hands out the source's own items first, then, if walk is set, the entities with a running loop.
// The cursors live in the source, so one pass uses it up and a second caller goes on where the
// first stopped.
std::optional<EntityLoopItem> next_entity_loop(EntityLoopSource& source) {
    while (source.own_next < source.own.size()) {
        const auto& item = source.own[source.own_next++];
        if (item) return item;
    }
    if (!source.walk) return std::nullopt;
    while (source.entity_next < source.entities.size()) {
        const LoopEntity& e = source.entities[source.entity_next++];
        if (!e.pose) continue;
        // The walk skips the local entity and the excluded one; a loop of theirs can still come
        // through the own items.
        if (e.id == source.local_id || (source.excluded && e.id == *source.excluded)) continue;
        if (!e.pose->loop || e.pose->loop->variant == 0) continue;
        // The loop sounds at head height, 2.25 above the entity's position or 1.35 when crouched.
        // An entity whose head position cannot be formed is skipped.
        const auto head = e.pose->position.translate({0.0, e.pose->crouched ? 1.35 : 2.25, 0.0});
        if (!head) continue;
        return EntityLoopItem{e.id, e.pose->loop->variant, e.pose->loop->kind, *head};
    }
    return std::nullopt;
}

void update_entity_loops(Mixer& mixer, std::span<const std::optional<std::uint64_t>> loop_sounds,
                         EntityLoopSource& source) {
    std::optional<EntityLoopItem> first;
    // With no loops kept and none arriving, the frame stays untouched. The item pulled for this
    // test has left the source, so it is held in first and taken later.
    if (mixer.entity_loops.empty()) {
        first = next_entity_loop(source);
        if (!first) return;
    }
    RequestSlots table{};
    InstantSlots started{};
    const Instant now = mixer.now();
    // The ambient voices that are not entity loops keep their places. The
    // few slots' ids are sorted once and each loop looked up in them, so the
    // work grows with the loops only once.
    const auto& ambient = mixer.frame.ambient;
    std::array<std::uint64_t, kVoiceSlots> ambient_ids{};
    std::size_t ambient_count = 0;
    for (const auto& slot : ambient)
        if (slot) ambient_ids[ambient_count++] = slot->id;
    std::sort(ambient_ids.begin(), ambient_ids.begin() + ambient_count);
    std::array<bool, kVoiceSlots> looped{};
    const auto ids_begin = ambient_ids.begin();
    const auto ids_end = ids_begin + static_cast<std::ptrdiff_t>(ambient_count);
    if (ambient_count != 0) {
        // Marks the whole run of equal ids, so the lookup below, which lands on the first of a
        // run, finds the mark.
        for (const auto& [key, r] : mixer.entity_loops)
            for (auto it = std::lower_bound(ids_begin, ids_end, r.id); it != ids_end && *it == r.id; ++it)
                looped[static_cast<std::size_t>(it - ids_begin)] = true;
    }
    // Old entity loop voices are left out here, as they are placed again from the map with their
    // new position and gain.
    for (const auto& slot : ambient) {
        if (!slot) continue;
        const auto at = std::lower_bound(ids_begin, ids_end, slot->id);
        if (!looped[static_cast<std::size_t>(at - ids_begin)]) (void)allocate_voice(table, started, *slot, now);
    }
    // Zero volume marks a loop as not seen. take sets it back to 1, and what is still 0 afterwards
    // is erased.
    for (auto& [key, r] : mixer.entity_loops) r.volume = 0.0f;

    auto take = [&](const EntityLoopItem& item) {
        if (item.entity == 0 || item.variant == 0 || item.kind >= loop_sounds.size()) return;
        const auto& sound = loop_sounds[item.kind];
        if (!sound || *sound >= mixer.sound_count || *sound >= mixer.sound_gains.size()) return;
        // A key that comes twice in one pass shares one voice, and the later position wins.
        auto [it, inserted] = mixer.entity_loops.try_emplace(EntityLoopKey{item.entity, item.variant, item.kind});
        VoiceRequest& r = it->second;
        // Id, sound and occlusion are set once, so a continuing loop keeps them. A new one starts
        // with occlusion 1.
        if (inserted) {
            r.id = mixer.take_voice_id();
            r.sound = *sound;
            r.range = kDefaultRange;
            r.looping = 1;
            r.occlusion = 1.0f;
        }
        r.position = item.position;
        r.volume = 1.0f;
        r.gain = occlusion_factor(r.occlusion) *
                 (mixer.sound_gains[r.sound] * spatial_params(item.position, mixer.frame, r.range).gain);
    };
    if (first) take(*first);
    while (auto item = next_entity_loop(source)) take(*item);

    std::erase_if(mixer.entity_loops, [](const auto& entry) { return entry.second.volume == 0.0f; });
    // A loop with no estimated gain takes no slot but stays in the map, so it keeps its id for
    // when it is heard again.
    for (const auto& [key, r] : mixer.entity_loops)
        if (r.gain > 0.0f) (void)allocate_voice(table, started, r, now);
    mixer.frame.ambient = table;
}

// Puts the roar at the listener's height on the funnel, at the point of its wall nearest the
// listener's side, or at the listener's own horizontal place when inside. A profile index beyond
// either table, or one without a sound, gives no voice.
std::optional<TornadoVoice> tornado_voice(const TornadoAudio& audio, const world::Position& listener,
                                          const sim::TornadoSample& tornado) {
    if (tornado.profile >= audio.profiles.size() || tornado.profile >= audio.sounds.size()) return std::nullopt;
    const auto& sound = audio.sounds[tornado.profile];
    if (!sound) return std::nullopt;
    const defs::TornadoProfile& profile = audio.profiles[tornado.profile];

    const double rise = listener.difference(tornado.base)[1];
    // f is the share of the funnel's height: a listener 30 above the base of a funnel 120 high
    // gets 0.25, and one below the base gets 0.
    float f = static_cast<float>(rise / tornado.height);
    f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN (no height) sits at the foot
    const float phase = 2.0f * std::numbers::pi_v<float> * sim::hash_unit(tornado.seed + 771u);
    const float t = tornado.age_seconds;
    // The sine makes the sway vanish at the foot and the top and peak halfway up.
    const float w = tornado.sway * std::sin(std::numbers::pi_v<float> * f);
    const auto centre = tornado.base.translate({tornado.tilt_offset[0] * f + w * std::sin(3.0f * f + 0.23f * t + phase),
                                                tornado.height * f,
                                                tornado.tilt_offset[1] * f + w * std::cos(4.0f * f + 0.17f * t + phase)});
    if (!centre) return std::nullopt;
    // With f = 0.25 and taper 1 the shape is 0.0625 * 2.5 = 0.156, so a core radius of 4 and a top
    // radius of 20 give 4 + 16 * 0.156 = 6.5.
    const float shape = std::pow(f * f * (3.0f - 2.0f * f), tornado.taper);
    const float radius = tornado.core_radius + (tornado.top_radius - tornado.core_radius) * shape;
    const auto offset = listener.difference(*centre);
    double dx = offset[0], dz = offset[2];
    const double length = std::sqrt(dx * dx + dz * dz);
    // Outside the wall the offset is shortened to the radius: 26 away with radius 6.5 is scaled by
    // 0.25. Inside it stays whole and leads back to the listener.
    if (length > radius && length > 0.0) {
        dx *= radius / length;
        dz *= radius / length;
    }
    const auto position = centre->translate({dx, 0.0, dz});
    if (!position) return std::nullopt;

    const auto wind = sim::tornado_influence(tornado, listener);
    const float speed = std::sqrt(wind[0] * wind[0] + wind[1] * wind[1] + wind[2] * wind[2]);
    const float reference = defs::tornado_peak_wind(profile);
    // A profile that blows no wind has no reference: its roar stays at the floor.
    const float strength_factor =
        reference > 0.0f ? std::sqrt(std::clamp(speed / reference, 0.0f, 1.0f)) : 0.0f;
    TornadoVoice voice;
    voice.sound = *sound;
    voice.position = *position;
    voice.key = tornado.id;
    // Wind at a quarter of the reference gives a factor of 0.5, so 0.3 + 0.35 = 0.65 of the
    // tornado's strength times the profile's gain.
    voice.gain = (0.3f + 0.7f * strength_factor) * (tornado.strength * profile.audio_gain);
    voice.range = profile.audio_range;
    return voice;
}

// For keys listed as 7, 3, 7 with no earlier voices, the sorted order is 3, 7, 7. Key 7 still
// takes the first id, because it came first in the list, and sounds where the third entry is.
void update_tornado_voices(Mixer& mixer, std::span<const sim::TornadoSample> tornadoes,
                           const world::Position& listener, const TornadoAudio& audio) {
    // The voices heard this tick, sorted by key (stably: a key the list
    // repeats keeps the order it came in) and merged with the voices of the
    // last tick in one walk: a server may list tens of thousands of
    // tornadoes, and a lookup a tornado would cost a search each.
    struct Heard {
        std::uint32_t order = 0;
        TornadoVoice voice;
    };
    std::vector<Heard> heard;
    heard.reserve(tornadoes.size());
    for (std::size_t i = 0; i < tornadoes.size(); ++i) {
        const auto v = tornado_voice(audio, listener, tornadoes[i]);
        if (!v || v->sound >= mixer.sound_count || v->sound >= mixer.sound_gains.size()) continue;
        heard.push_back({static_cast<std::uint32_t>(i), *v});
    }
    std::stable_sort(heard.begin(), heard.end(), [](const Heard& a, const Heard& b) { return a.voice.key < b.voice.key; });

    std::vector<WeatherVoices::Entry> next;
    next.reserve(heard.size());
    // The new voices by the place of their key's first tornado in the list:
    // their ids are taken in that order.
    std::vector<std::pair<std::uint32_t, std::size_t>> fresh;
    // The walk moves forward only, so it relies on weather_voices being in ascending key order.
    // The list built here is in that order too.
    auto old = mixer.weather_voices.begin();
    for (std::size_t first = 0; first < heard.size();) {
        const std::uint32_t key = heard[first].voice.key;
        std::size_t last = first;
        while (last + 1 < heard.size() && heard[last + 1].voice.key == key) ++last;
        while (old != mixer.weather_voices.end() && old->first < key) ++old;
        VoiceRequest r;
        if (old != mixer.weather_voices.end() && old->first == key) {
            // The old request keeps its id and sound; position, volume and range are renewed
            // below.
            r = old->second;
        } else {
            r.sound = heard[first].voice.sound;
            r.looping = 1;
            fresh.emplace_back(heard[first].order, next.size());
        }
        // A key listed twice sounds where its last tornado is.
        const TornadoVoice& v = heard[last].voice;
        r.position = v.position;
        r.volume = v.gain;
        r.range = v.range;
        next.emplace_back(key, r);
        first = last + 1;
    }
    std::sort(fresh.begin(), fresh.end());
    for (const auto& [order, at] : fresh) next[at].second.id = mixer.take_voice_id();
    // A voice whose key was not heard this tick is missing from the new list and so ends here.
    mixer.weather_voices.replace(std::move(next));
}

}  // namespace tovek::audio
