// The loading step: first the session content the manifest names, then the
// world's two payloads (the map description, then the world state), each
// fetched, verified, decoded and installed within the per-tick work budget,
// keeping the server informed of the client's allowances and progress.

#include <algorithm>
#include <string>

#include "assets/charged_bytes.hpp"
#include "core/assert.hpp"
#include "defs/loadout_resolution.hpp"
#include "defs/native_presentation.hpp"
#include "net/session/client_session.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"
#include "net/session/world_load.hpp"
#include "platform/os/memory.hpp"

namespace tovek::net {

namespace {

// Both the transfer and the decoders take their memory budget from this half, so a single load
// does not plan to use all that is available.
std::uint64_t half_least(const os::MemoryStatus& m) {
    return os::available_memory(m) / 2;
}

// The bytes of a cache hit with the ledger's charge for them, kept as long
// as the bytes are.
assets::SharedBytes charged_bytes(assets::CachePoll polled) {
    if (!polled.reservation) return std::move(polled.bytes);
    return assets::attach_charge(std::move(polled.bytes), std::move(*polled.reservation));
}

}  // namespace

// Runs one step per call and picks it from the state alone: content, idle, transfer or decode. The
// session must already be admitted, because the steps dereference r.session without a check of
// their own.
core::Status<> ClientSession::load_world_snapshot() {
    auto& r = *r_;
    TOVEK_ASSERT(r.session.has_value(), "loading session");
    if (r.mod_host) {
        for (auto& line : r.mod_host->take_lines()) r.mod_lines.push_back(std::move(line));
    }
    // Content comes before any world step, even when handle_description has already begun a world
    // load. The scene checks in complete_decode and install_world compare against r.content and
    // refuse the map while it is empty.
    if (r.complete_content && !r.content_installed) return content_step();
    if (!r.world_load) return idle_world_step();
    if (r.world_load->phase == LoadPhase::Transfer) return transfer_step();
    return decode_step();
}

// Sends on every sixth tick a transfer request with base and mask 0, which names no chunk. The
// flag is false only while a map description is loading; with no load at all it says state.
core::Status<> ClientSession::send_keep_alive() {
    auto& r = *r_;
    if (r.tick % 6 != 0) return core::ok_unit;
    const bool description = r.world_load && !r.world_load->offer.is_state;
    return send_to_server(protocol::WorldTransferRequest{*r.session, r.transfer, !description, 0, 0});
}

// The allowance is refreshed before it is sent, and a failed refresh returns before anything goes
// out. Element 0 of the refreshed pair also caps the budget of world state loads, in
// begin_world_transfer and start_world_decode.
core::Status<> ClientSession::send_loading_allowance() {
    auto& r = *r_;
    TOVEK_TRY_STATUS(refresh_loading_allowance());
    return send_to_server(protocol::LoadingAllowance{*r.session, r.transfer, r.input_sequence, r.loading_allowance[0],
                                                     r.loading_allowance[1], world_footprint(r)});
}

core::Status<> ClientSession::idle_world_step() {
    auto& r = *r_;
    if (r.tick % 6 != 0 || r.replay_playing) return core::ok_unit;
    TOVEK_TRY_STATUS(send_loading_allowance());
    // The sequence moves on after the allowance has gone out: if it was 41, the allowance message
    // carries 41 and the recorder notes 42. Moving this line changes which number each of them
    // sees.
    r.input_sequence += 1;
    if (r.recorder && !r.recorder->stopped()) r.recorder->record_allowance(r.input_sequence, r.clock_now);
    return send_client_status(sim::TickInput{}, 0);
}

core::Status<> ClientSession::content_step() {
    auto& r = *r_;
    // A world load waiting behind the content makes no progress of its own, so its progress time
    // is kept current here.
    if (r.world_load) r.world_load->progress_at = r.clock_now;
    // No resolution is left when install_content has handed the content over for native
    // presentation. The step then just keeps the connection alive until
    // confirm_content_installation sets content_installed.
    if (!r.content_load) return send_keep_alive();
    const bool recording = r.recorder && !r.recorder->stopped();
    // Set again on each step because the recorder can stop while the resolution is still running.
    r.content_load->set_retain(recording);
    // In playback the recorded objects are handed over before the resolution steps. A refusal here
    // is returned as an error, unlike a failed resolution, which disconnects and returns success.
    if (r.replay_playing) {
        if (auto supplied = r.content_load->supply_from_replay(r.playback.content_objects); !supplied.ok()) {
            return core::fail(core::Error(core::ErrorKind::Other, supplied.error().message()));
        }
    }
    auto step = r.content_load->step(*r.session, r.clock_now, *r.content_providers, r.work_budget);
    // The retained object is taken before any of the returns below, so one that arrives in the
    // same step as a message or a failure is still recorded.
    if (auto kept = r.content_load->take_retained(); kept && recording) r.recorder->record_object(kept->hash, kept->bytes);
    if (step.send) return send_to_server(*step.send);
    if (step.failure) {
        disconnect_with_message(*step.failure);
        return core::ok_unit;
    }
    auto resolved = r.content_load->take_resolved();
    if (!resolved) return send_keep_alive();
    return install_content(std::move(*resolved));
}

// Validates the resolved content, builds the tables derived from it and moves it into the session.
// A refusal disconnects and returns success. The mod host and r.combat are replaced before the
// later checks, so a refusal can leave them changed while r.content still holds its former value.
core::Status<> ClientSession::install_content(InstallableContent resolved) {
    auto& r = *r_;
    // The player's own step and the others' hit boxes need these; content
    // without them never reaches play.
    if (auto simulated = defs::require_player_simulation(resolved.content.definitions); !simulated.ok()) {
        disconnect_with_message(simulated.error().message());
        return core::ok_unit;
    }
    // 2, 3.
    r.mod_host.reset();
    r.mod_lines.clear();
    r.panel_lines.clear();
    if (resolved.client_mods) {
        // Without a policy or a resolved manifest the load becomes an error result, so both cases
        // leave through the same refusal below.
        auto host = r.client_mod_policy && resolved.resolved
                        ? r.client_mod_policy->load(*resolved.resolved)
                        : core::Result<std::unique_ptr<ClientModHost>>(
                              core::fail(core::other_error("client mods are not supported by this session")));
        if (!host.ok()) {
            disconnect_with_message(host.error().message());
            return core::ok_unit;
        }
        r.mod_host = std::move(*host);
        for (auto& line : r.mod_host->take_lines()) r.mod_lines.push_back(std::move(line));
    }
    const auto& defs = resolved.content;
    const std::uint64_t teams = defs.teams();
    const std::uint64_t players = r.capacity;
    // With 16 players and 2 teams the limits are 16 + 2 * 2 = 20 and 2 * (16 + 2) = 36.
    r.entity_limits = {players + 2 * teams, 2 * (players + teams)};
    r.combat = protocol::CombatState::initial(defs.weapons());
    auto loadouts = defs::validate_loadouts(defs.definitions);
    if (!loadouts.ok()) {
        disconnect_with_message(loadouts.error().message());
        return core::ok_unit;
    }
    resolved.content.loadouts = loadouts->size();
    resolved.content.loadout_table = std::move(*loadouts);
    // Content staged without a manifest has no composition, yet build_jetpack_list takes one by
    // reference, so an empty one stands in.
    static const defs::ClientComposition no_composition;
    const auto* composition = resolved.content.composition ? resolved.content.composition.get() : &no_composition;
    auto jetpacks = build_jetpack_list(resolved.content.definitions, *composition);
    if (!jetpacks.ok()) {
        disconnect_with_message(jetpacks.error().message());
        return core::ok_unit;
    }
    resolved.content.jetpack_controls = std::move(*jetpacks);
    // From here on resolved.content and the reference defs are moved from. Definitions must be
    // read through c, while the counters in resolved stay usable.
    r.content = std::move(resolved.content);
    const auto& c = *r.content;
    // Replaces the provisional objective limit that handle_description set for the new world.
    // handle_server_message ends the session when an objective frame part announces a total above
    // this limit.
    r.frames.set_objective_limit(c.teams(), c.count<defs::ControlPointDef>(), c.count<defs::MapSupplyDef>(),
                                 c.count<defs::DamageableTargetDef>());
    // 11, 12.
    r.content_counts = {resolved.cached_objects, resolved.downloaded_bytes};
    // The provider totals are read before the providers are reset at the end of this method.
    resolved.provider_objects = r.content_providers->provider_objects();
    resolved.provider_bytes = r.content_providers->provider_bytes();
    // With native presentation the content is in r.content but does not count as installed yet:
    // world loading and enter_playing wait until confirm_content_installation is called.
    r.content_installed = !r.native_presentation;
    r.env.lines->write_line("content verified: cached_objects=" + std::to_string(resolved.cached_objects) +
                            " downloaded_bytes=" + std::to_string(resolved.downloaded_bytes) +
                            " provider_objects=" + std::to_string(resolved.provider_objects) +
                            " provider_bytes=" + std::to_string(resolved.provider_bytes));
    if (r.native_presentation) {
        r.presentation_content = std::make_unique<InstallableContent>(std::move(resolved));
    } else {
        r.presentation_content.reset();
    }
    r.content_load.reset();
    // Nothing more is fetched for this session: its provider connections
    // and any request still open go.
    r.content_providers->reset();
    return core::ok_unit;
}

// Second half of an installation with native presentation. The identity must equal the manifest
// hash that handle_description stored, so a confirmation meant for earlier content is refused with
// an error. Once accepted, the flag is set and a repeated call fails as well.
core::Status<> ClientSession::confirm_content_installation(const Digest& identity) {
    auto& r = *r_;
    const RecordedOperation recorded(r, replay_op::ContentConfirmation{identity});
    if (r.state != SessionPhase::Loading || r.content_installed || r.content_load || !r.content_identity ||
        *r.content_identity != identity) {
        return core::fail(core::invalid_input("content installation does not match session"));
    }
    r.content_installed = true;
    r.presentation_content.reset();
    return core::ok_unit;
}

// Does nothing until every condition holds, so it can be called after any step that may have met
// the last one, whatever the order in which content, world and first states arrive.
void ClientSession::enter_playing() {
    auto& r = *r_;
    if (r.state != SessionPhase::Loading || r.world_load || !r.world || !r.content_installed || !r.objective_state ||
        !r.state_tick || !r.state_ready) {
        return;
    }
    r.catch_up.reset();
    r.state = SessionPhase::Playing;
    r.env.lines->write_line("playing session=" + std::to_string(*r.session));
}

// Takes the load out of the session and passes the decoder's remains to r.disposal. At most one
// decoder exists per load, since offer.is_state decides which one start_world_decode creates.
// Without a decoder the load is freed on return.
void ClientSession::dispose_world_load() {
    auto& r = *r_;
    if (!r.world_load) return;
    // Only the decoder's trees are large enough to need steps; the buffers,
    // the verification and the cache lookup go at once.
    // The decoder goes into the box the load brought along.
    const std::unique_ptr<WorldLoad> load = std::move(r.world_load);
    if (!load->region_loader && !load->description_decoder) return;
    TOVEK_ASSERT(load->release != nullptr, "world load has its release box");
    if (load->region_loader) {
        load->release->hold(std::move(*load->region_loader).finish());
    } else {
        load->release->hold(std::move(*load->description_decoder).retire());
    }
    r.disposal.append(std::move(load->release));
}

// Starts fetching one payload and returns nothing on success or the text of the refusal, which the
// callers use to disconnect. The sources are tried in order: the recording during playback, then
// the local cache, then a download.
std::optional<std::string> ClientSession::begin_world_transfer(const WorldOffer& offer) {
    auto& r = *r_;
    // The previous load is queued for disposal first, so that admit_workspace below decides with
    // it already in the queue.
    dispose_world_load();
    auto memory = r.env.memory();
    if (!memory.ok()) return memory.error().text();
    const std::uint64_t available = half_least(*memory);
    // A world state is also held to the loading allowance, a map description only to memory: with
    // 400 MiB available and an allowance of 256 MiB, the state gets 256 and the description 400.
    const std::uint64_t budget = offer.is_state ? std::min(r.loading_allowance[0], available) : available;
    if (auto admitted = r.disposal.admit_workspace(budget); !admitted.ok()) return admitted.error().text();
    auto load = std::make_unique<WorldLoad>();
    load->offer = offer;
    load->started = r.clock_now;
    load->progress_at = r.clock_now;
    // Playback finds its payloads in the recording, checked as a
    // download would be.
    if (r.replay_playing) {
        const auto& objects = r.playback.content_objects;
        // The binary search needs the recorded objects sorted by hash. It yields the first hash
        // not below the digest, which may be a different object, hence the equality test that
        // follows.
        const auto found = std::lower_bound(objects.begin(), objects.end(), offer.digest,
                                            [](const RetainedObject& o, const Digest& d) { return o.hash < d; });
        if (found == objects.end() || found->hash != offer.digest || !found->bytes) {
            return std::string("replay is missing required map bytes");
        }
        if (found->bytes->size() != offer.length) return std::string("replay map length mismatch");
        // All chunks are marked as received, so nothing is requested and transfer_step goes
        // straight to the verification.
        load->chunk_flags.assign(chunk_count(offer.length), 1);
        load->received = chunk_count(offer.length);
        load->contiguous = chunk_count(offer.length);
        load->verification.emplace(found->bytes, offer.digest, *r.env.clock);
        r.world_load = std::move(load);
        return std::nullopt;
    }
    bool download = true;
    if (r.content_cache) {
        auto read = assets::CacheRead::create(r.content_cache->root(), offer.digest, offer.length, *r.env.clock);
        auto polled = r.env.cache_worker ? read.poll(*r.env.cache_worker) : read.poll();
        if (polled.state == assets::CachePollState::Ready) {
            // start_world_decode works on r.world_load, so the load is stored before the call. If
            // decoding is refused, the load stays there for dispose_world_load.
            r.world_load = std::move(load);
            if (auto failed = start_world_decode(charged_bytes(std::move(polled)))) return failed;
            return std::nullopt;
        }
        // A pending lookup moves into the load and the download buffer is still prepared below, so
        // a later miss can go on to requests without allocating anything.
        if (polled.state == assets::CachePollState::Pending) load->cache_read.emplace(std::move(read));
    }
    if (download) {
        const std::uint64_t chunks = chunk_count(offer.length);
        // The first test keeps the sum from wrapping: a length close to UINT64_MAX plus its flags
        // would otherwise come out small and pass the budget test.
        if (offer.length > UINT64_MAX - chunks || offer.length + chunks > budget) {
            return std::string("not enough memory to download this map");
        }
        // The buffer and its flags are charged before a byte is asked for.
        world::LoadingReservation charge(budget);
        if (!charge.grow_to(offer.length + chunks).ok()) return std::string("not enough memory to download this map");
        try {
            load->receiving = std::make_shared<std::vector<std::uint8_t>>(offer.length);
            load->chunk_flags.assign(chunks, 0);
        } catch (const std::bad_alloc&) {
            return std::string("not enough memory to download this map");
        }
        // The charge moves into the load beside the buffer it accounts for. On the failure returns
        // above it is still local and ends with the method.
        load->receiving_charge.emplace(std::move(charge));
    }
    r.world_load = std::move(load);
    return std::nullopt;
}

// Advances a load that has no decoder yet. A verification comes first, then a cache lookup, and
// chunks are requested only when neither is pending. Once start_world_decode succeeds the phase
// has changed, and the next call goes to decode_step.
core::Status<> ClientSession::transfer_step() {
    auto& r = *r_;
    auto& load = *r.world_load;
    // Verification of a complete download.
    if (load.verification) {
        load.progress_at = r.clock_now;
        // An error means the bytes do not match the digest, false means the work budget ran out
        // before the end, and true means the check is complete.
        const auto verified = load.verification->step(r.work_budget);
        if (!verified.ok()) {
            disconnect_with_message("world snapshot SHA-256 mismatch");
            return core::ok_unit;
        }
        if (!*verified) return send_keep_alive();
        // A check that reported success always hands its bytes over.
        auto verified_bytes = std::move(*load.verification).finish();
        TOVEK_ASSERT(verified_bytes.ok(), "completed verification");
        auto bytes = std::move(verified_bytes).value();
        load.verification.reset();
        if (r.content_cache) {
            auto submitted = r.env.cache_worker
                                 ? assets::submit_cache_write(*r.content_cache, load.offer.digest, bytes, *r.env.cache_worker)
                                 : assets::submit_cache_write(*r.content_cache, load.offer.digest, bytes);
            // The cache is optional: a failed write is logged, a full queue (WouldBlock) is passed
            // over silently, and decoding goes on from the same shared bytes either way.
            if (!submitted.ok() && submitted.error().kind() != core::ErrorKind::WouldBlock) {
                r.env.lines->write_line("cache write skipped: " + submitted.error().text());
            }
        }
        if (auto failed = start_world_decode(std::move(bytes))) {
            disconnect_with_message(*failed);
            return core::ok_unit;
        }
        return send_keep_alive();
    }
    // A cache lookup still running.
    if (load.cache_read) {
        auto polled = r.env.cache_worker ? load.cache_read->poll(*r.env.cache_worker) : load.cache_read->poll();
        if (polled.state == assets::CachePollState::Pending) return send_keep_alive();
        load.cache_read.reset();
        if (polled.state == assets::CachePollState::Ready) {
            load.progress_at = r.clock_now;
            // A cache hit makes the download buffer pointless. The buffer goes before its charge,
            // and both go before the decoder measures the available memory.
            load.receiving.reset();
            load.receiving_charge.reset();
            if (auto failed = start_world_decode(charged_bytes(std::move(polled)))) {
                disconnect_with_message(*failed);
                return core::ok_unit;
            }
            return send_keep_alive();
        }
    }
    // The download.
    // The window yields a range only when it asks for at least one chunk.
    if (const auto range = load.requests.plan(load.contiguous, load.chunk_flags, r.clock_now)) {
        return send_to_server(
            protocol::WorldTransferRequest{*r.session, r.transfer, load.offer.is_state, range->base, range->mask});
    }
    // With no range to ask for, every sixth tick still reports the first missing chunk with an
    // empty mask.
    if (r.tick % 6 != 0) return core::ok_unit;
    // Limited rather than cast directly, since a cast would wrap 2^32 + 5 to 5 and report far less
    // progress.
    const auto first = static_cast<std::uint32_t>(std::min<std::uint64_t>(load.contiguous, UINT32_MAX));
    return send_to_server(protocol::WorldTransferRequest{*r.session, r.transfer, load.offer.is_state, first, 0});
}

// Creates the decoder for the payload and moves the load to its decode phase; the decoding itself
// happens in decode_step. Needs r.world_load to be set. A returned text means refusal, and the
// callers disconnect or pass it on.
std::optional<std::string> ClientSession::start_world_decode(assets::SharedBytes bytes) {
    auto& r = *r_;
    auto& load = *r.world_load;
    const std::span<const std::uint8_t> payload(*bytes);
    if (!load.offer.is_state) {
        auto memory = r.env.memory();
        if (!memory.ok()) return std::string("cannot determine map loading memory budget");
        auto opened = map::open_native_payload(payload, half_least(*memory), map::PayloadKind::MapDescription);
        if (!opened.ok()) return std::string(opened.error().text);
        // The header names the bounds: a description of another world is
        // refused before any of it is decoded.
        const bool other_world = opened->bounds() != load.offer.bounds;
        // The decoder is stored before the bounds refusal is returned, so that even a refused one
        // is released through dispose_world_load.
        load.description_decoder.emplace(std::move(*opened));
        if (other_world) return std::string("map/snapshot bounds mismatch");
        load.phase = LoadPhase::DecodeDescription;
    } else {
        // The target world takes its bounds and materials from the description, which is why
        // handle_description holds back the state offer until a matching description is there.
        if (!r.map_description) return std::string("regions require a map description");
        if (auto refused = snapshot_header_refusal(payload, r.pending_world ? &*r.pending_world : nullptr,
                                                   r.world_revision, r.water.expected_from())) {
            return std::string(*refused);
        }
        std::optional<world::World> base;
        // When byte 6 is 1 the loader starts from a copy of the world in the pending cut;
        // otherwise base stays empty. This must stay after the header check, which is given the
        // same cut.
        if (payload[6] == 1) base = *r.pending_world->world;
        auto memory = r.env.memory();
        if (!memory.ok()) return memory.error().text();
        // Memory is measured again because the amount available may have changed since the
        // transfer began.
        const std::uint64_t budget = std::min(half_least(*memory), r.loading_allowance[0]);
        const auto& described = r.map_description->description->world;
        auto target = world::World::create_uncovered(described.bounds);
        if (!target) return std::string("map/snapshot bounds mismatch");
        if (described.materials && !target->set_materials(*described.materials)) {
            return std::string("invalid terrain region snapshot");
        }
        auto loader = map::decode_terrain_regions(payload, std::move(*target), std::move(base), budget);
        if (!loader.ok()) return std::string(loader.error().text);
        // A snapshot of another box is refused before any of it is decoded;
        // the loader goes with the load, released a unit at a time.
        const bool covered = r.interest && loader->interest() == *r.interest;
        load.region_loader.emplace(std::move(*loader));
        if (!covered) return std::string("snapshot coverage differs from admitted interest");
        load.phase = LoadPhase::LoadRegions;
        if (described.bounds != load.offer.bounds) return std::string("map/snapshot bounds mismatch");
    }
    // decode_step reads the payload from this buffer on each call, so it must live as long as the
    // decoder. Moving the shared bytes does not move the data that payload points to.
    load.buffer = std::move(bytes);
    return std::nullopt;
}

// Spends at most one work budget per call on the decoder that the phase selects, and resumes where
// it stopped on the next call.
core::Status<> ClientSession::decode_step() {
    auto& r = *r_;
    auto& load = *r.world_load;
    load.progress_at = r.clock_now;
    const std::span<const std::uint8_t> payload(*load.buffer);
    auto finished = load.phase == LoadPhase::DecodeDescription
                        ? map::decode_map_payload_with_budget(*load.description_decoder, payload, r.work_budget)
                        : map::load_map_regions_with_budget(*load.region_loader, payload, r.work_budget);
    if (!finished.ok()) {
        disconnect_with_message(std::string(finished.error().text));
        return core::ok_unit;
    }
    if (!*finished) return send_keep_alive();
    return complete_decode();
}

// Consumes the finished decoder. A description is kept and leads to the transfer of the state
// offer held back for it; a state goes on to install_world.
core::Status<> ClientSession::complete_decode() {
    auto& r = *r_;
    // The load leaves the session first, because begin_world_transfer disposes of whatever
    // r.world_load holds and this decoder is about to be consumed.
    auto load = std::move(r.world_load);
    r.world_load.reset();
    // Offline playback finds the payload in the recording; a description
    // refused for its scene is not kept there.
    const auto record_payload = [&] {
        if (r.recorder && !r.recorder->stopped()) r.recorder->record_object(load->offer.digest, load->buffer);
    };
    if (load->phase == LoadPhase::DecodeDescription) {
        // The bytes are the server's: a description the decoder refuses
        // ends the session rather than the client.
        auto decoded = map::decode_map_description(std::move(*load->description_decoder));
        if (!decoded.ok()) {
            disconnect_with_message(std::string(decoded.error().text));
            return core::ok_unit;
        }
        if (r.complete_content) {
            const auto& scene = decoded->document ? decoded->document->scene : std::optional<defs::Scene>{};
            // A scene missing on either side counts as a difference, so a description without a
            // document is refused here too.
            if (!scene || !r.content || !r.content->scene || *scene != *r.content->scene) {
                disconnect_with_message("session map scene differs from manifest");
                return core::ok_unit;
            }
        }
        record_payload();
        // Digest and length are kept with the description so that a later session description
        // naming the same two can skip this transfer and start with the state.
        r.map_description = HeldDescription{std::make_shared<const map::MapDescription>(std::move(*decoded)),
                                            load->offer.digest, load->offer.length};
        TOVEK_ASSERT(r.state_offer.has_value(), "description precedes state");
        // Copied before the reset: begin_world_transfer takes its offer by reference, and one into
        // r.state_offer would refer to a destroyed value.
        const auto offer = *r.state_offer;
        r.state_offer.reset();
        if (auto failed = begin_world_transfer(offer)) disconnect_with_message(*failed);
        return core::ok_unit;
    }
    record_payload();
    auto regions = std::move(*load->region_loader).take_terrain_regions();
    if (!regions.ok()) {
        disconnect_with_message(std::string(regions.error().text));
        return core::ok_unit;
    }
    TOVEK_ASSERT(r.interest.has_value(), "admitted interest");
    if (regions->interest != *r.interest) {
        // The refused world and the loader's remains go to the disposal queue instead of being
        // destroyed in this step.
        r.disposal.retire_world(std::move(regions->world), std::move(regions->retirement));
        disconnect_with_message("snapshot coverage differs from admitted interest");
        return core::ok_unit;
    }
    // The terrain order starts from this revision and box before the world is installed, so both
    // describe the same snapshot.
    r.terrain_order.install(r.world_revision, protocol::CellBox{regions->interest.min, regions->interest.max});
    return install_world(std::move(*regions));
}

// Swaps the finished world into the session and resets what was derived from the old one. It does
// not start play: enter_playing still waits for the objective state and the other conditions.
core::Status<> ClientSession::install_world(map::TerrainRegions regions) {
    auto& r = *r_;
    TOVEK_ASSERT(r.session.has_value(), "loading session");
    TOVEK_ASSERT(r.map_description.has_value(), "validated description");
    // 2, 3.
    r.installed_map_digest = r.map_description->digest;
    const auto& document = r.map_description->description->document;
    if (r.complete_content) {
        const auto& scene = document ? document->scene : std::optional<defs::Scene>{};
        // Checked again because a description kept from an earlier transfer skips
        // complete_decode's check, while the content may have been resolved anew since then.
        if (!scene || !r.content || !r.content->scene || *scene != *r.content->scene) {
            r.disposal.retire_world(std::move(regions.world), std::move(regions.retirement));
            disconnect_with_message("session map scene differs from manifest");
            return core::ok_unit;
        }
    }
    r.cell_membership.clear();
    r.pending_world.reset();
    // The old world is moved out before the new one takes its place, then handed to the disposal
    // queue together with the loader's remains.
    std::optional<world::World> previous = std::move(r.world);
    r.world = std::move(regions.world);
    r.material_accounting.reset();
    r.disposal.replace_scratch(std::move(previous), std::move(regions.retirement));
    r.installed_interest = r.interest;
    r.map_document = document;
    ++r.world_generation;
    r.pending_terrain_changes.clear();
    r.change_history.clear();
    r.change_history_capacity = 0;
    // Catching up starts at the revision just installed, with both times set to now; enter_playing
    // drops it.
    r.catch_up = CatchUp{r.world_revision, r.clock_now, r.clock_now};
    // 8, 9.
    TOVEK_TRY_STATUS(send_loading_allowance());
    const auto e = r.world->extents();
    r.env.lines->write_line("world loaded: [" + std::to_string(e[0]) + ", " + std::to_string(e[1]) + ", " +
                            std::to_string(e[2]) + "], revision=" + std::to_string(r.world_revision));
    return core::ok_unit;
}

}  // namespace tovek::net
