#pragma once
// The game side of the audio engine, driven once per frame by the main
// thread: which sounds exist, where they are, how loud, how late their sound
// arrives and which voices stop. It assembles the voice batch and the
// listener frame and sends them to the output without ever waiting.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <chrono>
#include <tuple>
#include <vector>

#include "audio/channel.hpp"
#include "audio/controls.hpp"
#include "audio/messages.hpp"
#include "audio/output_command.hpp"
#include "audio/output_session.hpp"
#include "audio/weather_voices.hpp"
#include "defs/scene.hpp"
#include "platform/os/clock.hpp"
#include "world/world.hpp"

namespace tovek::audio {

struct AmbientSource {
    defs::Ambience ambience;
    std::uint64_t sound = 0;
    VoiceRequest request_template;
    // A weather bed whose sound the bank does not hold: it keeps its place
    // among the beds, so the levels the application assigns by position
    // still reach the right beds, but it never sounds.
    bool placeholder = false;
    // A water ambience's record in `water_ambience`, found once at install.
    std::size_t water_record = 0;
};

// The incremental nearest-surface search of one water body.
struct WaterAmbience {
    std::optional<world::Position> origin;
    std::optional<world::Position> candidate;
    std::optional<world::Position> published;
    std::array<std::int64_t, 2> centre{};
    core::u128 shell = 0;
    core::u128 along = 0;
    const void* world = nullptr;  // identity of the world searched
    std::uint64_t side = 0;
    double best = 0.0;
    std::uint32_t body = 0;
    float fade = 0.0f;
    bool idle = true;
};

struct AmbienceEntry {
    defs::Ambience ambience;
    std::uint64_t sound = 0;
};

struct CostEstimate {
    bool has_estimate = false;
    double estimate = 0.0;
    double deviation = 0.0;
};

// Entity loops are keyed (entity id, loop variant, loop kind).
using EntityLoopKey = std::tuple<std::uint64_t, std::uint16_t, std::uint8_t>;

class Mixer {
public:
    // An unwired mixer: no output, no sounds, private controls.
    Mixer();
    explicit Mixer(const os::Clock& clock);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    // Releasing silences and cancels the output and, when the mixer had
    // session sounds, prints the four summary lines.
    ~Mixer();

    void set_active(bool active);
    void set_playback_speed(float speed);
    void stop_all_voices();
    void update_listener(const world::Position& listener, const std::array<float, 3>& lateral);
    void update_sources(const world::World* world);

    // Cues.
    void play_cue(VoiceRequest& request);
    // With every slot of the batch taken and its lowest key that of a
    // foreground one-shot (an interface sound's rank), that key's gain: no
    // interface sound at most as loud can take a slot.
    std::optional<float> interface_floor() const noexcept;
    // What play_cue does for `count` interface sounds it refuses: each takes
    // its voice id and counts as a dropped foreground request.
    void refuse_interface_cues(std::uint64_t count) noexcept;
    void stop_cue(std::uint64_t group);

    // Ambience: replaced at content installation, then the weather beds
    // appended (wind, rain, then one per rain-surface sound).
    void reset_ambience(std::span<const AmbienceEntry> entries);
    void add_weather_sources(const std::optional<std::vector<std::uint64_t>>& sounds);
    // Advances the water searches within the allowance; at least one step
    // whenever a search is in progress.
    void update_water_audio(const world::World& world, const void* world_identity,
                            std::chrono::nanoseconds allowance);

    // The end of life of the mixer, run by the destructor; idempotent.
    void release();

    // Fields; only the main thread touches them.
    std::optional<std::size_t> weather_sources_start;
    CostEstimate water_cost;
    VoiceBatch batch;
    VoiceReports reports{};
    ListenerFrame frame;
    std::optional<BatchChannel::Sender> batch_sender;
    std::optional<FrameChannel::Sender> frame_sender;
    std::optional<ReportChannel::Receiver> report_receiver;
    std::vector<AmbientSource> ambient_sources;
    std::vector<WaterAmbience> water_ambience;
    std::vector<float> sound_gains;
    std::shared_ptr<AudioStats> stats;
    std::shared_ptr<MixerControls> controls;
    WeatherVoices weather_voices;
    std::map<EntityLoopKey, VoiceRequest> entity_loops;
    std::uint64_t water_cursor = 0;
    std::optional<AudioOutputHandle> output;
    std::uint64_t queue_dropped = 0;
    std::uint64_t foreground_dropped = 0;
    std::uint64_t queue_retries = 0;
    std::uint64_t cover_queries = 0;
    std::uint64_t covered_starts = 0;
    std::uint64_t cover_changes = 0;
    // Calls of update_listener and update_sources (refused ones too): how
    // often the game side moved the listener and sent its sources.
    std::uint64_t listener_updates = 0;
    std::uint64_t source_updates = 0;
    std::uint64_t next_voice_id = 1;
    std::uint64_t sound_count = 0;
    std::optional<defs::Acoustics> acoustics;
    std::uint32_t update_phase = 0;
    bool flushed = false;

    const os::Clock& clock() const noexcept { return *clock_; }
    Instant now() const noexcept;
    std::uint64_t take_voice_id() noexcept;
    // False when the output exists but does not run.
    bool output_usable() const;
    // Stores the listener and the normalised lateral axis; false (nothing
    // changed) when a lateral component is not finite.
    bool store_listener(const world::Position& listener, const std::array<float, 3>& lateral) noexcept;
    void clear_batch() noexcept;

private:
    const os::Clock* clock_;
    bool released_ = false;
};

// Attaches the first echo tap, or none, for one reflection path.
struct EchoContext {
    float p = 0.0f;  // seconds the request has advanced
    bool propagation = false;
    float sound_speed = 0.0f;
    float echo_gain = 0.0f;
    float direct_distance = 0.0f;
    float volume = 0.0f;
};
struct EchoPath {
    world::Position point;
    float length = 0.0f;
    float strength = 0.0f;
};
std::optional<EchoTap> make_echo_tap(const std::optional<EchoPath>& path, const EchoContext& context) noexcept;

}  // namespace tovek::audio
