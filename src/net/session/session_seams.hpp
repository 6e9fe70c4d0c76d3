#pragma once
// The two neighbours the session reaches through small interfaces: the
// resolution of session content (manifest and artifacts) and the client-mod
// host with its policy. Their libraries sit above this one and implement
// these; tests use fakes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/clock.hpp"
#include "protocol/content_messages.hpp"

namespace tovek::net {

// Progress in bytes of a content resolution.
struct ContentProgress {
    std::uint64_t total = 0;      // bytes of every artifact to fetch
    std::uint64_t completed = 0;  // bytes of the artifacts fetched
    bool transferring = false;    // an artifact transfer is running
    std::uint64_t in_flight_length = 0;
    std::uint64_t in_flight_parts = 0;
    std::uint64_t download_bytes = 0;  // bounded by the download's parts × 1024
};

class ContentResolution {
public:
    virtual ~ContentResolution() = default;
    // True when the chunk was taken.
    virtual bool accept_manifest_chunk(const protocol::ManifestChunk& chunk, os::MonotonicTime now) = 0;
    virtual ContentProgress progress() const = 0;
};

// The grants and module selection of one session.
class ClientModPolicy {
public:
    virtual ~ClientModPolicy() = default;
    // The validation's refusal text, or nothing when the policy is sound.
    virtual std::optional<std::string> validate() const = 0;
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

class ClientModHost {
public:
    virtual ~ClientModHost() = default;
    virtual bool has_modules() const = 0;
    // The failure text, or nothing.
    virtual std::optional<std::string> dispatch(const ClientModEvent& event) = 0;
    virtual std::vector<std::string> take_lines() = 0;
};

}  // namespace tovek::net
