#pragma once
// The seams of content installation: a session's downloaded content is
// prepared in time slices by a preparation the presentation builds, then
// installed by the application in one go (bindings, build colour, audio,
// ambience, weather) and confirmed to the session.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/bank.hpp"
#include "audio/mixer.hpp"
#include "client/service_factories.hpp"
#include "core/result.hpp"
#include "defs/values.hpp"
#include "net/session/session_seams.hpp"
#include "net/session/world_load.hpp"
#include "render/application_atlas.hpp"
#include "sim/duration.hpp"
#include "ui/controls.hpp"

namespace tovek::client {

struct InstalledPresentation;

// What a finished preparation hands over for installation.
struct PreparedContent {
    net::Digest identity{};
    std::vector<ui::SessionModAction> session_actions;
    bool has_loadouts = false;
    defs::Colour build_colour{};  // the palette's default entry; black without a palette
    audio::AudioBank bank;
    std::optional<defs::Acoustics> acoustics;
    std::vector<audio::AmbienceEntry> ambience;
    std::optional<std::vector<std::uint64_t>> weather_beds;
    // The models and player presentation the frame draws; none when the
    // content has nothing to present. The models' boxes and geometry are
    // the atlas, which installation hands to the renderer.
    std::shared_ptr<const InstalledPresentation> presentation;
    render::ApplicationAtlas atlas;
};

// One preparation in progress.
class ContentPreparation {
public:
    virtual ~ContentPreparation() = default;
    // Works for at most `offered`: true once complete, or the failure text.
    virtual core::Result<bool> prepare(sim::Duration offered) = 0;
    // The finished content, once complete.
    virtual core::Result<PreparedContent> take_result() = 0;
    virtual sim::Duration work_time() const = 0;
    virtual sim::Duration longest_slice() const = 0;
    virtual std::uint64_t slices() const = 0;
};

// The two diagnostics lines of an installation; microseconds rounded down.
std::string content_prepare_line(const ContentPreparation& preparation);
std::string content_install_line(sim::Duration controls, sim::Duration models, sim::Duration audio,
                                 sim::Duration total);
std::string content_cache_line(const net::InstallableContent& content);

// The mixer's playback speed for a replay speed byte (0 half, 1 normal,
// 2 double), 1 without replay playback.
float replay_playback_speed(std::optional<std::uint8_t> replay_speed) noexcept;

}  // namespace tovek::client
