#pragma once
// The two neighbours the session reaches through small interfaces: the
// resolution of session content (manifest and artifacts) and the client-mod
// host with its policy. Their libraries sit above this one and implement
// these; tests use fakes.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "net/content/content_services.hpp"
#include "net/content/provider_pool.hpp"
#include "net/content/retained_object.hpp"
#include "platform/os/clock.hpp"
#include "protocol/content_messages.hpp"
#include "protocol/game_message.hpp"

namespace tovek::net {

class ClientModResolver;
struct ResolvedContent;
// The finished resolution; installable_content.hpp defines it.
struct InstallableContent;

// Progress in bytes of a content resolution.
struct ContentProgress {
    std::uint64_t total = 0;      // bytes of every artifact to fetch
    std::uint64_t completed = 0;  // bytes of the artifacts fetched
    bool transferring = false;    // an artifact transfer is running
    std::uint64_t in_flight_length = 0;
    std::uint64_t in_flight_parts = 0;
    std::uint64_t download_bytes = 0;  // bounded by the download's parts × 1024
};

// What one resolver step asks of the session.
struct ContentStep {
    std::optional<protocol::GameMessage> send;  // a request for the server
    std::optional<std::string> failure;         // ends the session with this text
};

class ContentResolution {
public:
    virtual ~ContentResolution() = default;
    // True when the chunk was taken.
    virtual bool accept_manifest_chunk(const protocol::ManifestChunk& chunk, os::MonotonicTime now) = 0;
    virtual ContentProgress progress() const = 0;
    // One bounded step of work; objects the server does not send may come
    // from the session's content providers.
    virtual ContentStep step(std::uint64_t session, os::MonotonicTime now, ProviderPool& providers,
                             std::chrono::nanoseconds budget) = 0;
    // The finished resolution, once; none while it still runs.
    virtual std::optional<InstallableContent> take_resolved() = 0;
    // While the session is recorded, each verified object is kept for the
    // recorder until taken.
    virtual void set_retain(bool retain) { (void)retain; }
    virtual std::optional<RetainedObject> take_retained() { return std::nullopt; }
    // During playback, before each step: the recording's objects, sorted by
    // hash, in place of the cache and the server.
    virtual core::Status<> supply_from_replay(std::span<const RetainedObject> objects) {
        (void)objects;
        return core::ok_unit;
    }
};

// Starts the resolution of the manifest a session description names.
struct ContentRequest {
    std::array<std::uint8_t, 32> manifest{};
    std::uint32_t length = 0;
    const std::optional<assets::ObjectCache>* cache = nullptr;
    os::MonotonicTime now{};
    // The session's clock, cache worker and line sink.
    ContentServices services;
    // The player's side of the client mods; none: no client mod approved.
    std::shared_ptr<ClientModResolver> client_mods;
};
using ContentResolver = std::function<core::Result<std::unique_ptr<ContentResolution>>(const ContentRequest&)>;

class ClientModHost;

// The grants and module selection of one session: they decide which client
// mods the content resolution plans, and load the planned ones once the
// content is verified.
class ClientModPolicy {
public:
    virtual ~ClientModPolicy() = default;
    // The validation's refusal text, or nothing when the policy is sound.
    virtual std::optional<std::string> validate() const = 0;
    // The player's local client mods and the plan of the mods that will run;
    // none: the player approved no client mod.
    virtual std::shared_ptr<ClientModResolver> client_mods() const { return nullptr; }
    // The host of the planned client mods of a finished resolution, their
    // code taken from its verified objects; fails with the text that ends
    // the session. The host may take the plan (and its charge) out of
    // `resolved`: the plan is kept once, by whoever runs it.
    virtual core::Result<std::unique_ptr<ClientModHost>> load(ResolvedContent& resolved);
};

struct ClientModTeam {
    std::string label;
    std::uint32_t colour = 0;
    std::uint16_t value = 0;
};

struct ClientModEvent {
    std::vector<ClientModTeam> teams;
    std::uint64_t tick = 0;
    std::uint8_t phase = 0;
};

// One line a client mod wrote into a HUD panel: the upper or lower centre.
struct ClientPanelLine {
    std::string text;
    bool upper = true;
    std::array<std::uint8_t, 3> rgb{};
    friend bool operator==(const ClientPanelLine&, const ClientPanelLine&) = default;
};

class ClientModHost {
public:
    virtual ~ClientModHost() = default;
    virtual bool has_modules() const = 0;
    // The failure text, or nothing.
    virtual std::optional<std::string> dispatch(const ClientModEvent& event) = 0;
    // The notices of mods disabled since the last call.
    virtual std::vector<std::string> take_lines() = 0;
    // Replaces `out` with the panel lines of the last dispatch (keeping its
    // storage, so a steady match allocates nothing).
    virtual void copy_panel_lines(std::vector<ClientPanelLine>& out) const { out.clear(); }
};

}  // namespace tovek::net
