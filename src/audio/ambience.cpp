/*
 * Keeps the mixer's list of ambient sources and turns it into the world-dependent parts of the
 * listener frame. Installing entries rebuilds the sources and the water records together, because
 * each source refers to its record by index. An update stores the listener, takes in new voice
 * reports and rebuilds the followers; on one call in three it goes on to choose the ambient voices
 * and measure their cover. The occlusion refresh at the end reads the reports and followers
 * gathered earlier in the same call, so that order matters.
 */
#include "audio/ambience.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "audio/spatial.hpp"
#include "sim/sound_paths.hpp"

namespace tovek::audio {
namespace {

// Entity sounds come from the head: 1.35 cells up when crouched, 2.25 else.
std::optional<world::Position> head_of(const world::Position& p, bool crouched) {
    return p.translate({0.0, crouched ? 1.35 : 2.25, 0.0});
}

float distance_between(const world::Position& a, const world::Position& b) {
    const auto d = a.difference(b);
    return static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
}

// Both limits are checked because update_ambience later indexes sound_gains with the source's
// sound and tests nothing but the placeholder flag.
bool usable_entry(const Mixer& mixer, const AmbienceEntry& entry) {
    return entry.sound < mixer.sound_count && entry.sound < mixer.sound_gains.size() &&
           defs::validate_ambience(entry.ambience).ok();
}

// One record per water body, in the order its first entry comes, with the
// largest fade of its entries; `record_of[i]` is entry i's record. Entries
// are sorted by body once (the bodies come from content, so no hash of them).
std::vector<WaterAmbience> water_records(const Mixer& mixer, std::span<const AmbienceEntry> entries,
                                         std::vector<std::size_t>& record_of) {
    std::vector<std::pair<std::uint32_t, std::size_t>> by_body;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].ambience.water && usable_entry(mixer, entries[i]))
            by_body.emplace_back(entries[i].ambience.water->body, i);
    }
    // Pairs sort by body and then by entry index, so each run of equal bodies starts with that
    // body's first entry. Entries 0, 1, 2 with bodies 7, 3, 7 become (3,1), (7,0), (7,2); firsts
    // is then (1,0), (0,1), and sorting it makes body 7 record 0 and body 3 record 1.
    std::sort(by_body.begin(), by_body.end());
    // Each body's first entry, in entry order, numbers the records.
    std::vector<std::pair<std::size_t, std::size_t>> firsts;  // (first entry, start in by_body)
    for (std::size_t k = 0; k < by_body.size(); ++k) {
        if (k == 0 || by_body[k].first != by_body[k - 1].first) firsts.emplace_back(by_body[k].second, k);
    }
    std::sort(firsts.begin(), firsts.end());
    std::vector<WaterAmbience> records(firsts.size());
    // Entries without usable water keep index 0, which says nothing about them; update_ambience
    // reads the index just for water sources that are not placeholders.
    record_of.assign(entries.size(), 0);
    for (std::size_t r = 0; r < firsts.size(); ++r) {
        WaterAmbience& record = records[r];
        record.body = by_body[firsts[r].second].first;
        for (std::size_t k = firsts[r].second; k < by_body.size() && by_body[k].first == record.body; ++k) {
            const float fade = entries[by_body[k].second].ambience.water->fade;
            record.fade = k == firsts[r].second ? fade : std::max(record.fade, fade);
            record_of[by_body[k].second] = r;
        }
        record.best = double(record.fade) * double(record.fade);
    }
    return records;
}

// Replaces the whole ambient setup, dropping the weather voices and entity loops as well. An
// unusable entry before placeholders_from is left out, while one at or after it stays as a silent
// placeholder, so the sources made from that tail still match its entries one to one.
void install(Mixer& mixer, std::span<const AmbienceEntry> entries, std::size_t placeholders_from) {
    mixer.weather_sources_start.reset();
    mixer.weather_voices.clear();
    mixer.entity_loops.clear();
    mixer.ambient_sources.clear();
    std::vector<std::size_t> record_of;
    mixer.water_ambience = water_records(mixer, entries, record_of);
    mixer.water_cursor = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const bool usable = usable_entry(mixer, entry);
        if (!usable && i < placeholders_from) continue;
        AmbientSource source;
        source.ambience = entry.ambience;
        source.sound = entry.sound;
        source.placeholder = !usable;
        source.water_record = record_of[i];
        VoiceRequest& t = source.request_template;
        // The id is taken once here and copied with the template into each later request, so a
        // source keeps the same voice id until the next install.
        t.id = mixer.take_voice_id();
        t.sound = entry.sound;
        t.range = kDefaultRange;
        t.volume = entry.ambience.gain;
        t.looping = 1;
        mixer.ambient_sources.push_back(source);
    }
}

}  // namespace

void Mixer::reset_ambience(std::span<const AmbienceEntry> entries) { install(*this, entries, entries.size()); }

void Mixer::add_weather_sources(const std::optional<std::vector<std::uint64_t>>& sounds) {
    // No list leaves the setup untouched; an empty list still reinstalls everything and sets the
    // weather start.
    if (!sounds) return;
    std::vector<AmbienceEntry> entries;
    entries.reserve(ambient_sources.size() + sounds->size());
    // The current sources are copied out first, since install clears the list they come from.
    for (const auto& s : ambient_sources) entries.push_back({s.ambience, s.sound});
    const std::size_t start = entries.size();
    for (auto sound : *sounds) entries.push_back({defs::Ambience{0.0f, std::nullopt, std::nullopt}, sound});
    install(*this, entries, start);
    // Set after install, which resets it.
    weather_sources_start = start;
}

void update_ambience(Mixer& mixer, const world::Position& listener, const std::array<float, 3>& lateral,
                     const ObservedEntities& entities, const world::World* world) {
    if (!mixer.store_listener(listener, lateral)) return;
    ListenerFrame& frame = mixer.frame;
    if (mixer.report_receiver) {
        VoiceReports incoming;
        // When no new message waits, the reports of an earlier call stay in use.
        if (mixer.report_receiver->try_recv(incoming)) mixer.reports = incoming;
    }

    // Followers: entities that own a playing spatial voice.
    frame.followers = {};
    std::size_t followers = 0;
    // The reported voices' groups, sorted once: each listed entity is looked
    // up in them rather than compared with every report.
    std::array<std::uint64_t, kVoiceSlots> groups{};
    std::size_t group_count = 0;
    for (const auto& r : mixer.reports)
        if (r && r->group) groups[group_count++] = *r->group;
    std::sort(groups.begin(), groups.begin() + group_count);
    // An entity is followed when its id is the group of a reported voice. The binary search relies
    // on the sort above, and entities past the last slot are ignored, with the local one served
    // first.
    auto follow = [&](std::uint64_t id, const world::Position& position) {
        if (followers >= kVoiceSlots) return;
        if (std::binary_search(groups.begin(), groups.begin() + group_count, id))
            frame.followers[followers++] = SourceUpdate{id, position};
    };
    if (entities.local) follow(entities.local->id, entities.local->position);
    for (const auto& e : entities.others) {
        // Without this the local player, already offered above, could take a second slot through
        // its entry in the list.
        if (e.id == entities.skip_id) continue;
        if (auto head = head_of(e.position, e.crouched)) follow(e.id, *head);
    }

    // Starting from 0, two calls give 1 and 2 and end here, and the third wraps to 0 and goes on.
    // In between, the frame keeps its last reverb amount, ambient selection and occlusions.
    mixer.update_phase = (mixer.update_phase + 1) % 3;
    if (mixer.update_phase != 0) return;

    frame.reverb_amount = 0.0f;
    if (world && mixer.acoustics && mixer.acoustics->reverb_gain > 0.0f)
        frame.reverb_amount = sim::listener_enclosure(*world, listener, mixer.acoustics->reflection_range);

    if (!world) {
        frame.ambient = {};
    } else {
        // The selection starts empty on each pass, so all candidates compete afresh with their
        // present gains.
        RequestSlots selection{};
        InstantSlots started{};
        const Instant now = mixer.now();
        // Silent requests are not offered, so they cannot hold a slot.
        auto consider = [&](const VoiceRequest& r) {
            if (r.gain > 0.0f) (void)allocate_voice(selection, started, r, now);
        };
        for (const auto& source : mixer.ambient_sources) {
            if (source.placeholder) continue;
            float level = 0.0f;
            std::optional<world::Position> position;
            if (source.ambience.water) {
                // The index and then the body must both match, so a source never plays from
                // another body's point.
                if (source.water_record >= mixer.water_ambience.size()) continue;
                const WaterAmbience& record = mixer.water_ambience[source.water_record];
                if (record.body != source.ambience.water->body) continue;
                position = water_ambience_point(record, *world);
                if (!position) continue;
                const float d = distance_between(listener, *position);
                // Smooth fade over the source's own distance, not the record's largest one. With a
                // fade of 20 and a distance of 5, w is 0.75 and the level is 1.5 * 0.5625, about
                // 0.84 of the gain; at 20 or beyond it is 0.
                const float w = std::clamp(1.0f - d / source.ambience.water->fade, 0.0f, 1.0f);
                level = (3.0f - 2.0f * w) * (source.ambience.gain * (w * w));
            } else {
                const auto weight = defs::ambience_weight_at(source.ambience, listener);
                level = weight.weight;
                position = weight.nearest;
            }
            VoiceRequest r = source.request_template;
            r.volume = level;
            r.position = position;
            // A source without a position is not attenuated by distance.
            const float spatial = position ? spatial_params(*position, frame, kDefaultRange).gain : 1.0f;
            r.gain = occlusion_factor(r.occlusion) * (level * mixer.sound_gains[source.sound] * spatial);
            consider(r);
        }
        auto consider_map = [&](const auto& map) {
            for (const auto& [key, stored] : map) {
                VoiceRequest r = stored;
                const float spatial = r.position ? spatial_params(*r.position, frame, r.range).gain : 1.0f;
                // Stored requests must carry a sound index below sound_gains.size(); their volume
                // is used as it stands.
                r.gain = mixer.sound_gains[r.sound] * r.volume * spatial;
                consider(r);
            }
        };
        consider_map(mixer.weather_voices);
        consider_map(mixer.entity_loops);

        for (auto& slot : selection) {
            if (!slot || !slot->position) continue;
            // Cover is measured after the choice, so a query is spent just on voices that won a
            // slot. The gain is lowered afterwards and the slots are not chosen again.
            const float o = sim::sound_obstruction(*world, listener, *slot->position, false);
            slot->occlusion = o;
            slot->gain *= occlusion_factor(o);
            ++mixer.cover_queries;
            // The selection holds copies, so the new occlusion is written back to the stored loop
            // with the same id, and later requests copied from it start with that value.
            for (auto& [key, loop] : mixer.entity_loops)
                if (loop.id == slot->id) loop.occlusion = o;
        }
        frame.ambient = selection;
    }

    // Occlusion refresh of the playing one-shot voices.
    std::array<OcclusionUpdate, kVoiceSlots> refreshed{};
    std::size_t count = 0;
    for (const auto& report : mixer.reports) {
        if (!report) continue;
        world::Position position = report->position;
        // A voice whose group is followed is tested at the entity's position from this call;
        // otherwise the reported position has to do.
        if (report->group)
            for (std::size_t i = 0; i < followers; ++i)
                if (frame.followers[i].group == *report->group) {
                    position = frame.followers[i].position;
                    break;
                }
        const float o = world ? sim::sound_obstruction(*world, listener, position, report->surface_source != 0) : 0.0f;
        ++mixer.cover_queries;
        // Compared before frame.occlusions is replaced below. A move from 0.40 to 0.405 is not
        // counted as a change, though the new value is still stored; a voice with no previous
        // entry is not counted either.
        for (const auto& previous : frame.occlusions)
            if (previous.voice_id == report->id && std::fabs(previous.occlusion - o) > 0.01f) {
                ++mixer.cover_changes;
                break;
            }
        refreshed[count++] = OcclusionUpdate{report->id, o};
    }
    // Replaced as a whole, so voices that are no longer reported drop out.
    frame.occlusions = refreshed;
}

// The selected count dates from the last pass that chose voices, while the figures from stats are
// each read now, so the line is not one snapshot.
void print_ambient_stats(const Mixer& mixer, const std::function<void(std::string_view)>& print_line) {
    std::size_t selected = 0;
    for (const auto& slot : mixer.frame.ambient) selected += slot ? 1 : 0;
    print_line("ambient_stats configured=" + std::to_string(mixer.ambient_sources.size()) +
           " selected=" + std::to_string(selected) + " active=" + std::to_string(mixer.stats->active) +
           " started=" + std::to_string(mixer.stats->ambient_started) + " wraps=" + std::to_string(mixer.stats->wraps));
}

}  // namespace tovek::audio
