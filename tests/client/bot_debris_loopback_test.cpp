// Another player's event throws its particles in the App: the program's own
// join of the loopback server's match (a session whose content the App
// prepares and installs), whose own players shoot each other. The player
// holds still and never fires; a bot's shot that the terrain stops is
// announced as a hit at that point, and the debris counted is that hit's
// own: particles of the hit's burst emitted in the step that handled it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "client/shell/output.hpp"
#include "net/loopback/joining.hpp"
#include "net/loopback/server/match_play.hpp"
#include "net/session/log_line.hpp"
#include "net/session/session_record.hpp"
#include "platform/os/clock.hpp"
#include "protocol/social_message.hpp"
#include "render/particle_effects.hpp"
#include "settings/settings.hpp"
#include "support/client/drawn_services.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"
#include "world/loading_ledger.hpp"
#include "watched_app.hpp"

namespace tovek::client {
namespace {

std::uint64_t field(const std::string& line, const std::string& name) {
    const auto at = line.find(" " + name + "=");
    if (at == std::string::npos) return 0;
    return std::strtoull(line.c_str() + at + name.size() + 2, nullptr, 10);
}

// The burst the match's hit event throws where a shot struck: its debris.
defs::Burst hit_debris() {
    for (const defs::EventDef& e : tovek::test::match_events("spark", "model", "fire"))
        if (e.id == "hit") return e.particles.at(0);
    ADD_FAILURE() << "the match declares no hit event";
    return {};
}

TEST(BotDebrisLoopback, ABotsHitOnTheTerrainThrowsDebrisForAPlayerWhoNeverFires) {
    tovek::test::TempFolder cache;
    tovek::test::Joining j;
    j.server.match.emplace(tovek::test::join_fixture().match);
    j.server.bots.emplace(4);
    j.start(tovek::test::Entry::Rejoin, cache.path);

    audio_layer::FakeAudio audio;
    window::FakeEventLoop loop(&j.w.clock);
    CapturedLines errors;
    WatchedRenderer renderer;
    renderer.clock = &j.w.clock;
    AppServices services = tovek::test::services_drawn_by(j.w.clock, errors, renderer);
    services.audio_host = audio.host();
    // The match's content prepared as the program prepares it, so that its
    // events and their bursts are declared.
    services.prepare_content =
        presentation_preparation_factory(os::system_clock(), world::loading_ledger(), net::standard_error_sink());
    settings::Settings settings = settings::Settings::built_in();
    settings.fullscreen = false;
    CommandLine options;
    options.diagnostics = true;
    App app(AppParts{std::move(*j.session), std::make_shared<NativeText>(), settings, options, {}, {}}, services);

    // A hit's line names the event, its actor and no target when the
    // terrain stopped the shot. The hit's burst is emitted as its event is
    // handled, before its line: the particles of that burst (told by its
    // lifetime) numbered from the first serial of the step that printed
    // the line are the hit's own, when no other hit was handled then.
    const defs::Burst debris = hit_debris();
    const float debris_lifetime = static_cast<float>(debris.lifetime_ms) / 1000.0f;
    std::size_t read = 0;
    std::uint64_t bot_hits = 0, own_debris = 0, hits_in_step = 0;
    std::uint64_t first_serial = app.particle_effects().serial;
    std::string last_particles;
    // The player joins a team and takes the first weapon, as a newcomer
    // does, and then neither moves nor fires: the bots' hits land around
    // the spawn the player looks out from.
    bool team_asked = false;
    int steps = 0;
    std::optional<std::string> ended;  // why the session ended during the run
    AppWatch watch(app, [&] {
        j.server.step(j.now());
        if (app.session().state() == net::SessionPhase::Playing && !app.session().record().own_player.alive) {
            if (!team_asked) team_asked = app.session().send_social(protocol::social::SelectTeam{0}).first;
            else if (++steps % 60 == 0) (void)app.session().choose_weapon(0);
        }
        const std::uint64_t own = app.session().own_player_id().value_or(0);
        std::uint64_t terrain_hits = 0, other_hits = 0;
        for (; read < errors.lines.size(); ++read) {
            const std::string& line = errors.lines[read];
            if (line.starts_with("mod_effect id=hit ")) {
                if (field(line, "actor") != own && field(line, "target") == 0) ++terrain_hits;
                else ++other_hits;
            }
            if (line.starts_with("particle_stats ")) last_particles = line;
        }
        bot_hits += terrain_hits;
        const render::ParticleEffects& effects = app.particle_effects();
        if (terrain_hits > 0 && other_hits == 0) {
            own_debris = static_cast<std::uint64_t>(
                std::count_if(effects.particles.begin(), effects.particles.end(), [&](const render::EffectParticle& p) {
                    return p.serial >= first_serial && p.lifetime == debris_lifetime;
                }));
            hits_in_step = terrain_hits;
        }
        first_serial = effects.serial;
        if (app.session().state() == net::SessionPhase::Disconnected) {
            ended = app.session().end_reason().value_or("disconnected");
            return true;
        }
        return own_debris > 0;
    });
    // About 60 seconds of the manual clock at most: a safety net only, the
    // run ends at the first bot's hit whose debris is thrown.
    loop.set_iteration_limit(20'000);
    EXPECT_TRUE(loop.run_app(watch));
    EXPECT_FALSE(ended) << *ended;
    EXPECT_GT(bot_hits, 0u) << "no bot's shot hit the terrain within the run";
    EXPECT_GT(own_debris, 0u) << "no debris of a bot's hit on the terrain, of " << bot_hits
                              << " hits; the last particle line: " << last_particles;
    // No more than the hits of that step threw.
    EXPECT_LE(own_debris, hits_in_step * debris.count);
}

}  // namespace
}  // namespace tovek::client
