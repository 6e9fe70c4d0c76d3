/*
 * Drives a content resolution in steps and turns its result into content a session can install.
 * start_manifest_content creates the resolution and wraps it; the caller then feeds manifest
 * chunks and repeats step, which gives back a game message, an error text or nothing. When a
 * result appears, step has session_content_of charge the ledger and copy the definitions, then
 * keeps the outcome until take_resolved collects it.
 */
#include "net/content/content_resolution.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/manifest_content_load.hpp"

#include <utility>

#include "core/numeric.hpp"
#include "defs/composition.hpp"

namespace tovek::net {

namespace {

class ManifestContentLoad final : public ContentResolution {
public:
    ManifestContentLoad(SessionContentResolution resolution, world::LoadingLedger& ledger)
        : resolution_(std::move(resolution)), ledger_(&ledger) {}

    bool accept_manifest_chunk(const protocol::ManifestChunk& chunk, os::MonotonicTime now) override {
        return resolution_.accept_chunk(chunk.manifest_hash, chunk.chunk, chunk.data, now);
    }

    ContentProgress progress() const override {
        ContentProgress p;
        p.total = resolution_.total_bytes();
        p.completed = resolution_.completed_bytes();
        if (const ContentReceipt* receipt = resolution_.receipt()) {
            p.transferring = true;
            p.in_flight_length = receipt->length();
            p.in_flight_parts = receipt->received_count();
            // Each part counts as 1024 bytes, and the cap allows for a shorter last one: a length
            // of 2500 with 3 parts received gives 2500, not 3072.
            p.download_bytes = std::min(receipt->length(), receipt->received_count() * 1024);
        }
        return p;
    }

    ContentStep step(std::uint64_t session, os::MonotonicTime now, ProviderPool& providers,
                     std::chrono::nanoseconds budget) override {
        auto stepped = resolution_.resolve_session_content(session, now, providers, budget);
        if (!stepped.ok()) return {std::nullopt, stepped.error().text()};
        // A message is returned before the result is asked for, so a finished resolution is picked
        // up only by a step that has no message.
        if (*stepped) return {protocol::GameMessage(**stepped), std::nullopt};
        // The finished resolution becomes the session's content here, where
        // a ledger without room for its copies can end the session.
        if (auto result = resolution_.take_result()) {
            auto content = session_content_of(result->content.manifest, result->content.manifest_charge.reserved(),
                                              *ledger_);
            if (!content.ok()) return {std::nullopt, content.error().text()};
            // The provider counts are not filled here and stay zero.
            InstallableContent out;
            out.content = std::move(content).value();
            out.client_mods = !result->client_plan.components.empty();
            out.cached_objects = resolution_.cached_objects();
            out.downloaded_bytes = resolution_.downloaded_bytes();
            // Moved last, because the content and the client plan above are read from the same
            // result.
            out.resolved.emplace(std::move(*result));
            finished_.emplace(std::move(out));
        }
        return {};
    }

    // The exchange leaves the member empty, so a second call yields nothing; a plain move would
    // leave it engaged with a moved-from value.
    std::optional<InstallableContent> take_resolved() override { return std::exchange(finished_, std::nullopt); }

    void set_retain(bool retain) override { resolution_.retain = retain; }
    std::optional<RetainedObject> take_retained() override { return resolution_.take_retained(); }
    core::Status<> supply_from_replay(std::span<const RetainedObject> objects) override {
        return resolution_.supply_from_replay(objects);
    }

private:
    SessionContentResolution resolution_;
    // Not owned: the ledger must outlive this object, because step reserves from it at the end.
    world::LoadingLedger* ledger_;
    std::optional<InstallableContent> finished_;
};

}  // namespace

std::uint32_t point_action_bits(const defs::ClientComposition& composition) {
    // Numbered as ClientComposition::public_action_index numbers them.
    std::uint32_t bits = 0;
    std::uint64_t number = 0;
    for (const auto& mod : composition.mods) {
        for (const auto& part : defs::active_parts(mod)) {
            for (const auto& action : part.presentation->actions) {
                // An action without a target still uses up a number, so three actions with targets
                // on the first and third give binary 101. Actions numbered 32 and above get no
                // bit, which also keeps the shift within the word.
                if (action.target && number < 32) bits |= 1u << number;
                ++number;
            }
        }
    }
    return bits;
}

core::Result<SessionContent> session_content_of(const defs::SessionManifest& manifest, std::uint64_t parsed_bytes,
                                                world::LoadingLedger& ledger) {
    SessionContent c;
    world::LoadingReservation copies(ledger);
    const std::uint64_t tables = IndexedDefinitions::table_bytes(manifest.composition.definitions);
    // Twice the parsed size plus the index tables: 1000 parsed bytes and 300 of tables charge
    // 2300. The saturating arithmetic keeps an enormous size from wrapping round to a small
    // charge.
    const std::uint64_t charged = core::saturating_add(core::saturating_mul<std::uint64_t>(parsed_bytes, 2), tables);
    // Reserved before the first copy is made, so a ledger without room fails here with nothing
    // built yet.
    if (auto reserved = copies.grow_to(charged); !reserved.ok()) return core::fail(std::move(reserved).error());
    // The charge travels with the content under shared ownership, so copies of the content hold
    // one reservation between them instead of charging again.
    c.copies_charge = std::make_shared<const world::LoadingReservation>(std::move(copies));
    c.definitions = IndexedDefinitions(manifest.composition.definitions);
    c.weather = manifest.weather;
    c.scene = defs::Scene{manifest.environment, manifest.ambience};
    c.lifecycle_stages = manifest.composition.player_lifecycle().size();
    c.composition = std::make_shared<const defs::ClientComposition>(manifest.composition);
    c.point_actions = point_action_bits(manifest.composition);
    for (const auto& mod : manifest.composition.mods) {
        for (const auto& part : defs::active_parts(mod)) c.chat_channels += part.presentation->channels.size();
    }
    c.team_selection = manifest.composition.roles.contains("game.team_selection");
    return c;
}

core::Result<std::unique_ptr<ContentResolution>> start_manifest_content(const ContentRequest& request) {
    std::optional<assets::ObjectCache> cache;
    // The request's cache is optional and is copied, which leaves the caller's own object in place
    // when the copy is moved into the resolution.
    if (request.cache != nullptr) cache = *request.cache;
    auto started = SessionContentResolution::create(request.manifest, request.length, std::move(cache), request.now,
                                                    request.client_mods, request.services);
    if (!started.ok()) return core::fail(std::move(started).error());
    // The ledger pointer is dereferenced here, so the request's services must carry one.
    return std::unique_ptr<ContentResolution>(
        std::make_unique<ManifestContentLoad>(std::move(*started), *request.services.ledger));
}

}  // namespace tovek::net
