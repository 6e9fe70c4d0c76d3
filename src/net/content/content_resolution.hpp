#pragma once
// Everything a session's content needs before the world is installed: the
// manifest the game server names, then each missing required artifact in
// key order, each from the object cache, else from the content providers,
// else from the game server in 1024-byte chunks (ManifestChunkRequest names
// any object by hash); each verified by SHA-256 in time slices, the manifest
// admitted, the client mods planned, and finally every artifact prepared.
// The net session calls resolve_session_content once per tick while loading, sends what it
// returns and forwards every ManifestChunk to accept_chunk.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "assets/manifest/manifest_preparation.hpp"
#include "assets/manifest/session_content.hpp"
#include "assets/object_cache.hpp"
#include "core/result.hpp"
#include "defs/client_components.hpp"
#include "net/content/client_mod_resolver.hpp"
#include "net/content/content_receipt.hpp"
#include "net/content/content_services.hpp"
#include "net/content/provider_pool.hpp"
#include "net/content/retained_object.hpp"
#include "protocol/content_messages.hpp"

namespace tovek::net {

inline constexpr std::chrono::seconds kContentLoadingBudget{300};
inline constexpr std::chrono::seconds kContentStallLimit{10};
// What the content providers may take of the loading budget: for one object
// at most half of what is left of it when the object is first asked for,
// and all objects together at most half of the whole. The game server keeps
// the rest.
inline constexpr std::chrono::seconds kProvidersShare = kContentLoadingBudget / 2;
inline constexpr std::string_view kManifestLabel = "session manifest";

struct ResolvedContent {
    assets::SessionContent content;
    defs::ClientPlan client_plan;
    // The plan holds copies of the session's planned client mods: their
    // share of the loading ledger, for as long as the plan is kept.
    world::LoadingReservation plan_charge{world::loading_ledger()};
};

class SessionContentResolution {
public:
    // Fails with the receipt's text when the manifest length is 0 or above
    // 192 MiB, or its tracking cannot be charged.
    static core::Result<SessionContentResolution> create(const assets::ContentHash& manifest_hash,
                                                         std::uint64_t manifest_length,
                                                         std::optional<assets::ObjectCache> cache, os::MonotonicTime now,
                                                         std::shared_ptr<ClientModResolver> client_mods,
                                                         const ContentServices& services = {});

    SessionContentResolution(SessionContentResolution&&) noexcept = default;
    SessionContentResolution& operator=(SessionContentResolution&&) noexcept = default;

    // One slice: nothing to do now, a chunk request for the game server, or
    // the text that ends the session.
    core::Result<std::optional<protocol::ManifestChunkRequest>> resolve_session_content(
        std::uint64_t session_id, os::MonotonicTime now, ProviderPool& pool, std::chrono::nanoseconds budget);
    // A ManifestChunk from the game server, for the object being fetched.
    bool accept_chunk(const assets::ContentHash& hash, std::uint32_t index, std::span<const std::uint8_t> bytes,
                      os::MonotonicTime now);
    // During replay playback, before each resolve_session_content: the replay's objects,
    // sorted by hash.
    core::Status<> supply_from_replay(std::span<const RetainedObject> objects);
    // The content and client plan once ready, in the call that made it so.
    std::optional<ResolvedContent> take_result();

    // Set by the net session before each call while the session is recorded;
    // the last verified object is then kept for the recorder.
    bool retain = false;
    std::optional<RetainedObject> take_retained() { return std::exchange(retained_, std::nullopt); }

    const std::string& label() const noexcept { return label_; }
    const ContentReceipt* receipt() const noexcept { return receipt_ ? &*receipt_ : nullptr; }
    bool ready() const noexcept { return ready_; }
    std::uint64_t total_bytes() const noexcept { return total_bytes_; }
    std::uint64_t completed_bytes() const noexcept { return completed_bytes_; }
    std::uint64_t cached_objects() const noexcept { return cached_objects_; }
    std::uint64_t downloaded_bytes() const noexcept { return downloaded_bytes_; }

private:
    SessionContentResolution() = default;
    core::Status<> complete_object(const assets::ContentHash& hash, assets::SharedBytes bytes, bool from_cache);
    core::Status<> admit_manifest(assets::SharedBytes bytes);
    core::Status<> select_next_object(os::MonotonicTime now);
    // The pool's answer for the current object, within the providers' share.
    ProviderFetch fetch_from_providers(os::MonotonicTime now, ProviderPool& pool, std::chrono::nanoseconds budget);

    // The providers' time for the current object: when it was first asked
    // for, by when they must have delivered it, and whether the time is
    // already counted.
    struct ProviderTurn {
        os::MonotonicTime since{};
        os::MonotonicTime finish_by{};
        bool counted = false;
    };

    std::optional<assets::ManifestPreparation> preparation_;
    std::optional<ContentReceipt> receipt_;
    std::string label_;
    std::shared_ptr<ClientModResolver> client_mods_;
    std::optional<assets::ObjectCache> cache_;
    std::optional<assets::SessionContent> content_;
    std::optional<defs::ClientPlan> client_plan_;
    world::LoadingReservation plan_charge_;  // what the plan's copies hold
    os::MonotonicTime started_{};
    std::optional<RetainedObject> retained_;
    std::optional<ProviderTurn> provider_turn_;
    std::chrono::nanoseconds provider_time_{0};
    std::uint64_t total_bytes_ = 0;
    std::uint64_t completed_bytes_ = 0;
    std::uint64_t cached_objects_ = 0;
    std::uint64_t downloaded_bytes_ = 0;
    // The published code and declaration keys of the planned client mods:
    // with the manifest's entries, what the session needs. The entries are
    // read in the manifest, not copied.
    std::set<std::string> planned_keys_;
    world::LoadingReservation keys_charge_;  // what planned_keys_ holds
    // Where the walk for the next missing artifact starts: the key fetched
    // last (empty before the first).
    std::string resume_key_;
    bool ready_ = false;
    ContentServices services_;
};

}  // namespace tovek::net
