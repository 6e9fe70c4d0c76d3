#pragma once
// The client-mod policy of the settings file: which client mods the player
// approved (each grant bound to one exact file by its hash), with what
// permissions and configuration, and which approved mods are switched on.
// The readers check forms only; whether a policy makes sense is the
// client-mod host's check after reading.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "defs/client_config.hpp"
#include "defs/client_permission.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/writer.hpp"

namespace tovek::settings {

struct Grant {
    std::string id;        // the mod's versioned identity
    std::string hash;      // "sha256:" and 64 lower-case hex digits
    std::string contract;  // the mod's contract identity
    std::vector<defs::ClientPermission> permissions;  // as given; repeats are kept for the check to refuse
    std::optional<std::string> local;                  // opaque to these records
    std::map<std::string, defs::ConfigValue> config;   // by entry name
    friend bool operator==(const Grant&, const Grant&) = default;
};

struct Policy {
    std::vector<Grant> grants;
    std::set<std::string> selected;  // hashes of the granted mods that are switched on
    friend bool operator==(const Policy&, const Policy&) = default;
};

struct PolicyForm {
    using value_type = Policy;
    static json::JsonStatus read(json::Cursor& c, Policy& out);
    static json::JsonStatus read(json::BufferedRef v, Policy& out);
};

// Every key always: `local` as null when none, `config` as {} when empty.
void write(json::Writer& w, const Grant& grant);
void write(json::Writer& w, const Policy& policy);

}  // namespace tovek::settings
