// The session description: the server's answer to the join, and the message
// with which it later moves the session to a new world transfer, a new
// epoch or a new interest box. It admits the session, checks the
// description against what the client already verified and holds, resets
// the per-world state and starts the content resolution and the transfers.

#include <algorithm>

#include "map/native_decoder.hpp"
#include "net/session/client_session.hpp"
#include "net/session/installable_content.hpp"
#include "net/interpolation_players.hpp"
#include "net/session/session_record.hpp"
#include "net/serial_tick.hpp"
#include "net/session/handler_checks.hpp"

namespace tovek::net {

namespace {

bool all_zero(const Digest& d) {
    return std::all_of(d.begin(), d.end(), [](std::uint8_t b) { return b == 0; });
}


world::TerrainCell extent_of(const protocol::SessionDescription& d) {
    world::TerrainCell e{};
    for (int a = 0; a < 3; ++a) {
        e[a] = static_cast<std::uint64_t>(d.world_max[a]) - static_cast<std::uint64_t>(d.world_min[a]);
    }
    return e;
}

}  // namespace

core::Status<> ClientSession::handle_description(const protocol::SessionDescription& d) {
    auto& r = *r_;
    // 1, 2.
    if (d.join_token != r.client_nonce) return core::ok_unit;
    if (r.session && *r.session != d.session) return core::ok_unit;
    // 3, 4.
    if (r.verified_manifest && (all_zero(d.manifest_hash) || d.manifest_hash != *r.verified_manifest)) {
        disconnect_with_message("session content manifest missing or different from locally verified identity");
        return core::ok_unit;
    }
    if (r.complete_content && (d.manifest_length == 0 || all_zero(d.manifest_hash))) {
        disconnect_with_message("server has no required session content manifest");
        return core::ok_unit;
    }
    r.deferred_placement.reset();
    // The wire's epoch is the transfer number, its social epoch the epoch.
    if (r.session && !tick_newer(d.epoch, r.transfer)) {
        if (d.epoch == r.transfer && r.state == SessionPhase::Loading) r.last_received = r.clock_now;
        return core::ok_unit;
    }
    const bool manifest_changed = r.content_identity && *r.content_identity != d.manifest_hash;
    const world::TerrainBox interest{d.interest_min, d.interest_max};
    const world::WorldBounds bounds{d.world_min, d.world_max};
    if (!interest_aligned(interest, extent_of(d))) {
        disconnect_with_message("interest does not match the installed session");
        return core::ok_unit;
    }
    if (d.early_state) {
        const bool sound = r.session && *r.session == d.session && d.social_epoch == r.epoch && !manifest_changed &&
                           r.installed_map_digest && *r.installed_map_digest == d.description_hash && r.world &&
                           !bounds_differ(d, r.world->bounds) && r.map_document && r.state == SessionPhase::Playing;
        if (!sound) {
            disconnect_with_message("interest does not match the installed session");
            return core::ok_unit;
        }
    }
    if (r.map_description &&
        descriptor_mismatch(d.description_hash, d.description_length, bounds, r.map_description->digest,
                            r.map_description->length, r.map_description->description->world.bounds)) {
        disconnect_with_message("map description descriptor mismatch");
        return core::ok_unit;
    }
    if (r.session && d.social_epoch == r.epoch && r.installed_map_digest &&
        *r.installed_map_digest != d.description_hash) {
        disconnect_with_message("map description changed without a new epoch");
        return core::ok_unit;
    }
    if (!d.early_state && r.mod_host) {
        r.mod_host.reset();
        r.mod_lines.clear();
        r.panel_lines.clear();
        r.content_identity.reset();
        r.content_installed = false;
        r.presentation_content.reset();
        r.content_load.reset();
    }
    const bool epoch_changed = d.social_epoch != r.epoch;
    if (d.epoch != r.transfer || epoch_changed || manifest_changed) {
        r.next_client_input_id = 1;
        r.pending_client_input.reset();
        // The map's signals and sensor reports belong to the old transfer;
        // the tracked players are sized and reset with the full description.
        r.navigation.signals.reset();
        r.navigation.sensor_reports.reset();
    }
    if (r.session && (epoch_changed || manifest_changed)) {
        if (manifest_changed) {
            r.content_identity.reset();
            r.content_installed = false;
            r.presentation_content.reset();
            r.content_load.reset();
        }
        r.next_edit_id = 1;
        r.build_ready_tick = r.tick;
        r.next_action_id = 1;
        r.pending_edit.reset();
        r.pending_action.reset();
        r.last_edit_result.reset();
        r.last_action_result.reset();
        r.expected_action.reset();
        r.action_reference = {0, 0};
        r.held_inputs = 0;
        r.suppressed_inputs = 0;
    } else {
        if (r.pending_edit) std::get<protocol::EditRequest>(*r.pending_edit).epoch = d.epoch;
        if (r.pending_action) {
            std::visit(
                [&](auto& m) {
                    if constexpr (requires { m.epoch; }) m.epoch = d.epoch;
                },
                *r.pending_action);
        }
    }
    // A world state under 208 bytes cannot be a region snapshot.
    if (d.snapshot_length < 208 || d.description_length < 32) return core::ok_unit;
    const bool social_reset = !r.session || epoch_changed;
    if (social_reset) r.social = admitted_social(std::move(r.social.player_name));
    if (d.early_state) {
        apply_capacity_budgets(d.capacity);
    } else {
        apply_capacity(d.capacity);
    }
    // The declared players' histories are readied while the world loads.
    prepare_player_samples(r.player_history, d.capacity);
    if (social_reset) r.social.event_budget = r.receive_budget;
    r.session = d.session;
    r.epoch = d.social_epoch;
    if (d.early_state && r.world && r.installed_interest) {
        r.pending_world = capture_world_cut();
    } else {
        r.pending_world.reset();
    }
    r.transfer = d.epoch;
    r.world_revision = d.revision;
    r.water.reset(d.water_revision);
    // A report still due names the old transfer's water: sent now it would
    // claim the new transfer's first update as received.
    r.last_water_update.reset();
    r.water_report.reset();
    r.terrain_order = protocol::TerrainOrder{};
    r.latest.water_flows.clear();
    r.interest = interest;
    r.interest_pending = d.early_state;
    r.state_ready = false;
    r.catch_up.reset();
    if (d.early_state) {
        // The world's messages start over; a roster being reassembled is
        // the social epoch's, which the early state does not end.
        r.frames.reset_world();
    } else {
        r.state_revision = d.revision;
        r.body = d.body;
        r.previous_eye = sim::player_eye(r.body);
        r.input_sequence = d.input_sequence;
        r.pending_inputs.clear();
        r.latest.players.clear();
        r.snapshot_clock.reset();
        r.player_history.clear();
        // The objective limit starts over at the bulk limit: the content the
        // new world loads with sets its own once installed, and an objective
        // state sent before then must not be held to the old content's.
        r.frames = protocol::FrameAssembler{};
        r.frames.set_first_limit(protocol::frame_limit_for_capacity(d.capacity));
        r.frames.set_second_limit(initial_frame_budget);
        r.view = 0;
        r.view_index = 0;
        r.camera_offset = {};
        auto players = std::move(r.latest.players);
        auto flows = std::move(r.latest.water_flows);
        r.latest = LatestLists{};
        r.latest.players = std::move(players);
        r.latest.water_flows = std::move(flows);
        r.entities = EntityCollections{};
        r.objective_state.reset();
        r.objective_sequence.reset();
        r.objectives.reset();
        r.observer.reset();
        r.state_tick.reset();
        r.weather.reset();
        r.state = SessionPhase::Loading;
    }
    r.last_received = r.clock_now;
    if (r.complete_content && !r.content_identity) {
        if (r.content_providers && r.content_providers->provider_count() != 0) {
            r.content_providers->reset();
            r.content_providers->wait_for_providers();
        }
        r.content_identity = d.manifest_hash;
        if (!r.env.resolver) {
            return core::fail(core::Error(core::ErrorKind::Other, "session content resolution is not available"));
        }
        auto started = r.env.resolver(ContentRequest{
            d.manifest_hash, d.manifest_length, &r.content_cache, r.clock_now, content_services(r.env),
            r.client_mod_policy ? r.client_mod_policy->client_mods() : nullptr});
        if (!started.ok()) return core::fail(core::Error(core::ErrorKind::Other, started.error().text()));
        r.content_load = std::move(*started);
    }
    const WorldOffer state_offer{bounds, d.snapshot_length, d.snapshot_hash, true};
    const WorldOffer map_offer{bounds, d.description_length, d.description_hash, false};
    std::optional<std::string> failed;
    if (r.map_description && r.map_description->digest == d.description_hash &&
        r.map_description->length == d.description_length) {
        r.state_offer.reset();
        failed = begin_world_transfer(state_offer);
    } else {
        r.state_offer = state_offer;
        failed = begin_world_transfer(map_offer);
    }
    if (failed) disconnect_with_message(*failed);
    return core::ok_unit;
}

WorldCut ClientSession::capture_world_cut() const {
    const auto& r = *r_;
    WorldCut cut;
    cut.world = std::make_shared<const world::World>(*r.world);
    cut.interest = *r.installed_interest;
    cut.transfer = r.transfer;
    cut.change_sequence = r.terrain_order.delivered_sequence();
    cut.water_base = r.water.expected_from();
    return cut;
}

}  // namespace tovek::net
