#pragma once
// A client mod as a session offers it: its declaration (artifact
// information, identity, contract, the permissions and HUD panel slots it
// asks for, dependencies, configuration entries and memory request) and the
// component that the session manifest lists for it (content hash, whether
// it is required, the server mod it pairs with and its configuration
// values). These records hold what was read; their rules are checked by
// the mod checks after reading.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/artifact_info.hpp"
#include "defs/client_config.hpp"
#include "defs/client_permission.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

// The HUD panels a client mod may draw text into.
enum class PanelSlot : std::uint8_t { UpperCenter, LowerCenter };
// "upper_center", "lower_center".
std::string_view name(PanelSlot v) noexcept;

// One configuration entry of a client mod: its name and the schema its
// value follows.
struct Config {
    std::string name;
    ClientConfigSchema schema;
    friend bool operator==(const Config&, const Config&) = default;
};

// A client mod's declaration (named "Metadata" in reading errors).
struct ClientMetadata {
    Info info;
    std::uint32_t abi = 0;
    std::string id;
    std::string label;
    std::string contract;
    std::string presentation;
    std::vector<ClientPermission> permissions;  // as written: repeats and order kept
    std::vector<PanelSlot> slots;
    std::vector<std::string> dependencies;
    std::vector<Config> config;
    std::uint16_t memory_pages = 0;
    friend bool operator==(const ClientMetadata&, const ClientMetadata&) = default;
};

// One client mod of a session.
struct Component {
    std::string hash;  // the module's SHA-256 identity text, checked later
    ClientMetadata metadata;
    bool required = false;
    std::optional<std::string> server_hash;  // the paired server mod's identity text
    std::map<std::string, ConfigValue> config;  // values by entry name, in byte order
    friend bool operator==(const Component&, const Component&) = default;
};

// Canonical writers: every key in declaration order, none left out (an
// absent server hash as null); the information in its declared order.
void write(json::Writer& w, const Config& r);
void write(json::Writer& w, const ClientMetadata& r);
void write(json::Writer& w, const Component& r);

}  // namespace tovek::defs
