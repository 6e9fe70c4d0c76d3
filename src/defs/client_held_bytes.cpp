/*
 * Measures the heap storage that client mod records own, by summing one held overload per type.
 * Each overload counts only what lies outside the object itself, because the container or caller
 * holding the object has already counted its inline size. The templates handle optionals, vectors,
 * maps and variants and call back into the record overloads, so a nested record is followed to any
 * depth. The public held_bytes functions start these sums and add the element storage of lists and
 * plans.
 */
#include "defs/client_held_bytes.hpp"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

using json::detail::kMapNodeBytes;

std::uint64_t held(const std::string& s) { return json::detail::outside_bytes(s); }
// A scalar owns nothing outside its slot, and the slot is counted by whatever holds it.
std::uint64_t held(bool) { return 0; }
std::uint64_t held(std::int64_t) { return 0; }
std::uint64_t held(double) { return 0; }
std::uint64_t held(ClientPermission) { return 0; }
std::uint64_t held(PanelSlot) { return 0; }
// Declared ahead of the templates, which call held on their element types: argument-dependent
// lookup for a std type such as std::vector<std::string> does not reach this namespace, so the
// overloads must already be visible where the templates are defined.
std::uint64_t held(const json::JsonValue& v);
std::uint64_t held(const Origin& o);
std::uint64_t held(const LoadoutItem& i);
std::uint64_t held(const LoadoutDef& d);
std::uint64_t held(const ConfigValue& v);
std::uint64_t held(const ClientConfigSchema& s);
std::uint64_t held(const Config& c);
std::uint64_t held(const ClientConfigSchema::Loadouts& s);
std::uint64_t held(const ClientConfigSchema::Dictionary& s);
std::uint64_t held(const ClientConfigSchema::Bool&);
std::uint64_t held(const ClientConfigSchema::Integer&);
std::uint64_t held(const ClientConfigSchema::AutoInteger& s);
std::uint64_t held(const ClientConfigSchema::Float&);
std::uint64_t held(const ClientConfigSchema::Enum& s);
std::uint64_t held(const ClientConfigSchema::List& s);
std::uint64_t held(const ClientConfigSchema::String& s);
template <class T>
std::uint64_t held(const std::optional<T>& o);
template <class T>
std::uint64_t held(const std::vector<T>& v);
template <class K, class V>
std::uint64_t held(const std::map<K, V>& m);
template <class... T>
std::uint64_t held(const std::variant<T...>& v);

template <class T>
std::uint64_t held(const std::optional<T>& o) {
    // The value sits inside the optional, so only its outside storage counts, and an empty
    // optional counts zero.
    return o ? held(*o) : 0;
}
template <class T>
std::uint64_t held(const std::vector<T>& v) {
    // Capacity rather than size, since unused slots are allocated too: three elements in a buffer
    // of four count four slots, then the outside storage of three.
    std::uint64_t bytes = std::uint64_t{v.capacity()} * sizeof(T);
    for (const T& e : v) bytes += held(e);
    return bytes;
}
template <class K, class V>
std::uint64_t held(const std::map<K, V>& m) {
    // One node per entry, with the key and value objects inside it; the loop then adds only what
    // those two own elsewhere.
    std::uint64_t bytes = std::uint64_t{m.size()} * (kMapNodeBytes + sizeof(typename std::map<K, V>::value_type));
    for (const auto& [k, v] : m) bytes += held(k) + held(v);
    return bytes;
}
template <class... T>
std::uint64_t held(const std::variant<T...>& v) {
    // The active alternative lives inside the variant, so its own overload gives the whole answer.
    return std::visit([](const auto& alternative) { return held(alternative); }, v);
}

// Walked with a list of its own, not by recursion: a free JSON value may
// nest as deep as its document allows.
std::uint64_t held(const json::JsonValue& root) {
    std::uint64_t bytes = 0;
    // Points into the tree, which stays unchanged during the walk. Values come off last in, first
    // out, which makes no difference to a sum.
    std::vector<const json::JsonValue*> pending{&root};
    while (!pending.empty()) {
        // Refers to the value in the tree, not to the list's slot, so it stays usable after
        // pop_back and after pushes that reallocate the list.
        const json::JsonValue& v = *pending.back();
        pending.pop_back();
        switch (v.kind()) {
            case json::JsonValue::Kind::String: bytes += held(v.as_string()); break;
            case json::JsonValue::Kind::Array:
                // The children's slots are counted here, so a popped child adds only what it owns:
                // [null, true] at capacity 2 comes to two JsonValue sizes and nothing more.
                bytes += std::uint64_t{v.as_array().capacity()} * sizeof(json::JsonValue);
                for (const json::JsonValue& e : v.as_array()) pending.push_back(&e);
                break;
            case json::JsonValue::Kind::Object:
                bytes += std::uint64_t{v.as_object().capacity()} * sizeof(json::JsonMember);
                for (const json::JsonMember& m : v.as_object()) {
                    // The key is counted now because only the member's value goes on the pending
                    // list.
                    bytes += held(m.key);
                    pending.push_back(&m.value);
                }
                break;
            default: break;
        }
    }
    return bytes;
}

std::uint64_t held(const Origin& o) { return held(o.format) + held(o.name) + held(o.sha256) + held(o.operations); }
std::uint64_t held(const Info& i) {
    return held(i.name) + held(i.title) + held(i.description) + held(i.authors) + held(i.license) + held(i.origins);
}
std::uint64_t held(const LoadoutItem& i) { return held(i.weapon); }
std::uint64_t held(const LoadoutDef& d) { return held(d.id) + held(d.label) + held(d.teams) + held(d.items); }
std::uint64_t held(const ConfigValue& v) { return held(v.held); }

std::uint64_t held(const ClientConfigSchema::Loadouts& s) { return held(s.default_value); }
std::uint64_t held(const ClientConfigSchema::Dictionary& s) { return held(s.default_value) + held(s.purpose); }
std::uint64_t held(const ClientConfigSchema::Bool&) { return 0; }
std::uint64_t held(const ClientConfigSchema::Integer&) { return 0; }
std::uint64_t held(const ClientConfigSchema::AutoInteger& s) { return held(s.default_value); }
std::uint64_t held(const ClientConfigSchema::Float&) { return 0; }
std::uint64_t held(const ClientConfigSchema::Enum& s) { return held(s.default_value) + held(s.values); }
std::uint64_t held(const ClientConfigSchema::List& s) { return held(s.default_value) + held(s.values); }
std::uint64_t held(const ClientConfigSchema::String& s) { return held(s.default_value) + held(s.purpose); }
std::uint64_t held(const ClientConfigSchema& s) { return held(s.variant); }
std::uint64_t held(const Config& c) { return held(c.name) + held(c.schema); }

std::uint64_t held(const ClientMetadata& m) {
    // abi and memory_pages are left out because they are stored inline. A new member that owns a
    // buffer has to join this sum, or reservations based on it would be too small.
    return held(m.info) + held(m.id) + held(m.label) + held(m.contract) + held(m.presentation) + held(m.permissions) +
           held(m.slots) + held(m.dependencies) + held(m.config);
}

}  // namespace

// Leaves out sizeof(Component); the list and plan overloads add it for their elements.
std::uint64_t held_bytes(const Component& c) {
    return held(c.hash) + held(c.metadata) + held(c.server_hash) + held(c.config);
}

std::uint64_t held_bytes(std::span<const Component> components) {
    // A span shows no capacity, so this counts exactly one slot per element, unlike the plan
    // below, whose vector is counted by capacity.
    std::uint64_t bytes = std::uint64_t{components.size()} * sizeof(Component);
    for (const Component& c : components) bytes += held_bytes(c);
    return bytes;
}

std::uint64_t held_bytes(const ClientPlan& plan) {
    std::uint64_t bytes = std::uint64_t{plan.components.capacity()} * sizeof(Component);
    for (const Component& c : plan.components) bytes += held_bytes(c);
    // A set node is charged like a map node, but carries a single string instead of a pair.
    bytes += std::uint64_t{plan.roots.size()} * (kMapNodeBytes + sizeof(std::string));
    for (const std::string& root : plan.roots) bytes += held(root);
    return bytes;
}

}  // namespace tovek::defs
