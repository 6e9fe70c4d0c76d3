/*
 * Gives WebAssembly client modules a small set of host functions to read the public match state
 * and their own settings, and to queue lines of panel text. check_client_import judges an import
 * by name and declared permissions, while link_client_imports defines the functions behind those
 * names. Each function finds the calling module's ModRecord through the instance's host data, so
 * the linker itself holds no per-module state. Values cross the boundary as 64-bit cells, and
 * refusals travel back as error text instead of a result cell.
 */
#include "modhost/client_imports.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <variant>

#include "defs/identifiers.hpp"
#include "defs/utf8.hpp"

namespace tovek::modhost {
namespace {

using wasm::FuncType;
using wasm::ValType;
using HostResult = core::Result<core::Unit, std::string>;

// Shared by the import check and the per-call checks, so both refuse with the same words.
constexpr std::string_view kPermissionMissing = "client import permission not declared";

// An empty permission means that a module may import the function without declaring anything.
struct ImportSpec {
    std::string_view name;
    std::optional<defs::ClientPermission> permission;
};
// Has to agree with link_client_imports in names and permissions. A function defined there but
// absent here is refused by check_client_import.
constexpr ImportSpec kImports[] = {
    {"team_count", defs::ClientPermission::PublicMatch}, {"team_value", defs::ClientPermission::PublicMatch},
    {"team_label", defs::ClientPermission::PublicMatch}, {"phase", defs::ClientPermission::PublicMatch},
    {"tick", std::nullopt},                              {"config", std::nullopt},
    {"panel", defs::ClientPermission::HudPanels},
};

HostResult fail(std::string_view text) { return core::fail(std::string(text)); }

// The cast is unchecked: host data must point to a live ModRecord before the guest calls any of
// these imports.
ModRecord& record_of(wasm::Caller& c) { return *static_cast<ModRecord*>(c.instance().host_data()); }

bool permitted(const ModRecord& r, defs::ClientPermission p) {
    const auto& ps = r.component.metadata.permissions;
    return std::find(ps.begin(), ps.end(), p) != ps.end();
}

// Keeps the low 32 bits and reads them as signed, so the cell 0xFFFFFFFF becomes -1.
std::int32_t signed32(std::uint64_t cell) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(cell)); }
// The step through uint32 leaves the upper half of the cell zero: -1 becomes 0x00000000FFFFFFFF
// instead of being sign-extended over all 64 bits.
std::uint64_t cell32(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); }

// Without a snapshot the callers read a default-constructed one, so they need no null check. It is
// static because a reference to it is returned.
const PublicSnapshot& snapshot_of(const ModRecord& r) {
    static const PublicSnapshot empty;
    return r.snapshot ? *r.snapshot : empty;
}

// Refuses negative indexes as well as those past the end. The returned pointer borrows from the
// snapshot and is valid only as long as that stays in place.
core::Result<const PublicTeam*, std::string> team_at(const ModRecord& r, std::uint64_t cell) {
    const std::int32_t i = signed32(cell);
    const auto& teams = snapshot_of(r).teams;
    if (i < 0 || static_cast<std::size_t>(i) >= teams.size()) return core::fail(std::string("client team index"));
    return &teams[static_cast<std::size_t>(i)];
}

// The first component goes into the lowest byte: {0x11, 0x22, 0x33} packs to 0x332211. The panel
// function unpacks its colour in the same order.
std::uint64_t packed(const std::array<std::uint8_t, 3>& c) {
    return std::uint64_t(c[0]) | (std::uint64_t(c[1]) << 8) | (std::uint64_t(c[2]) << 16);
}

// The guest range [ptr, ptr + len) of the exported memory.
core::Result<std::span<std::uint8_t>, std::string> guest_range(wasm::Caller& c, std::int32_t ptr, std::uint64_t len) {
    // Looked up anew on each call, so the bounds test uses the memory's current size.
    auto memory = c.exported_memory();
    if (!memory) return core::fail(std::string("missing guest memory"));
    // The sign test has to precede the cast to unsigned. The sum is formed in 64 bits, so a
    // pointer near the 32-bit limit does not wrap, and a range ending exactly at the memory's size
    // is allowed.
    if (ptr < 0 || static_cast<std::uint64_t>(ptr) + len > memory->size()) {
        return core::fail(std::string("out of bounds memory access"));
    }
    return memory->subspan(static_cast<std::size_t>(ptr), static_cast<std::size_t>(len));
}

// Returns -1 for an absent value; the callers turn that into an error before it can reach the
// guest.
std::int64_t position_in(const std::vector<std::string>& values, const std::string& v) {
    const auto it = std::find(values.begin(), values.end(), v);
    return it == values.end() ? -1 : static_cast<std::int64_t>(it - values.begin());
}

// One scalar of a resolved setting, by the kind of its schema.
core::Result<std::int64_t, std::string> config_scalar(const defs::Config& declared, const defs::ConfigValue& value,
                                                      std::int32_t arg) {
    using S = defs::ClientConfigSchema;
    // The stored value and the schema are separate variants, so each branch below checks that the
    // value really holds the type its schema expects and refuses a mismatch.
    const auto& held = value.held;
    const auto bad = [] { return core::Result<std::int64_t, std::string>(core::fail(std::string("invalid config scalar access"))); };
    // The meaning of arg depends on the schema. Plain scalars accept only 0. Strings and lists
    // take -1 for their length or an index for one element. Loadouts and dictionaries offer just
    // their length, through -1.
    return std::visit(
        [&](const auto& schema) -> core::Result<std::int64_t, std::string> {
            using T = std::decay_t<decltype(schema)>;
            if constexpr (std::is_same_v<T, S::Bool>) {
                const auto* b = std::get_if<bool>(&held);
                if (b == nullptr || arg != 0) return bad();
                return *b ? 1 : 0;
            } else if constexpr (std::is_same_v<T, S::Integer> || std::is_same_v<T, S::AutoInteger>) {
                if (arg != 0) return bad();
                if (const auto* i = std::get_if<std::int64_t>(&held)) return *i;
                // An integer setting may hold the text "auto" instead of a number, and the guest
                // then receives -1. Any other text is refused.
                if (const auto* t = std::get_if<std::string>(&held); t != nullptr && *t == "auto") return -1;
                return bad();
            } else if constexpr (std::is_same_v<T, S::Float>) {
                const auto* f = std::get_if<double>(&held);
                if (f == nullptr || arg != 0) return bad();
                // Passes the bit pattern, not a rounded number, so the guest must reinterpret the
                // 64 bits as a double. For example 1.0 arrives as 0x3FF0000000000000.
                return std::bit_cast<std::int64_t>(*f);
            } else if constexpr (std::is_same_v<T, S::Enum>) {
                const auto* t = std::get_if<std::string>(&held);
                if (t == nullptr || arg != 0) return bad();
                // The guest gets the position in the schema's value list instead of the text. With
                // values "low" and "high", a setting of "high" yields 1, so reordering the list
                // changes what the guest sees.
                const std::int64_t at = position_in(schema.values, *t);
                if (at < 0) return core::fail(std::string("invalid enum"));
                return at;
            } else if constexpr (std::is_same_v<T, S::String>) {
                const auto* t = std::get_if<std::string>(&held);
                if (t == nullptr) return bad();
                // The length is in bytes, not characters. A guest reads the text by asking for -1
                // first and then for indexes 0 to length - 1.
                if (arg == -1) return static_cast<std::int64_t>(t->size());
                if (arg < 0 || static_cast<std::size_t>(arg) >= t->size()) {
                    return core::fail(std::string("config byte index"));
                }
                // The unsigned cast keeps bytes above 127 positive where char is signed: 0xC3
                // arrives as 195, not -61.
                return static_cast<std::uint8_t>((*t)[static_cast<std::size_t>(arg)]);
            } else if constexpr (std::is_same_v<T, S::List>) {
                const auto* l = std::get_if<std::vector<std::string>>(&held);
                if (l == nullptr) return bad();
                if (arg == -1) return static_cast<std::int64_t>(l->size());
                if (arg < 0 || static_cast<std::size_t>(arg) >= l->size()) {
                    return core::fail(std::string("config list index"));
                }
                // Elements are reported like enum values, as positions in the schema's list, so an
                // element the schema does not name is an error.
                const std::int64_t at = position_in(schema.values, (*l)[static_cast<std::size_t>(arg)]);
                if (at < 0) return core::fail(std::string("invalid list value"));
                return at;
            } else if constexpr (std::is_same_v<T, S::Loadouts>) {
                const auto* l = std::get_if<std::vector<defs::LoadoutDef>>(&held);
                if (l == nullptr || arg != -1) return bad();
                return static_cast<std::int64_t>(l->size());
            } else {
                // Stops the build when a new schema kind is added without its own branch above.
                static_assert(std::is_same_v<T, S::Dictionary>);
                const auto* d = std::get_if<defs::ConfigDictionary>(&held);
                if (d == nullptr || arg != -1) return bad();
                return static_cast<std::int64_t>(d->size());
            }
        },
        declared.schema.variant);
}

// Walks code points instead of bytes, because a single byte of a longer sequence says nothing on
// its own. The panel function validates the UTF-8 first, so decoding starts from well-formed text.
bool has_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto d = defs::utf8::decode(text, at);
        if (defs::is_control_character(d.cp)) return true;
        at += d.size;
    }
    return false;
}

}  // namespace

// Looks at names and permissions only, not at the function's type. With no permissions declared,
// "tick" is accepted, "panel" is refused for the missing permission, and a name outside the table
// is refused as forbidden.
core::Status<> check_client_import(std::string_view module, std::string_view name,
                                   const std::vector<defs::ClientPermission>& permissions) {
    const auto refused = [&](std::string text) { return core::fail(core::Error(core::ErrorKind::InvalidData, std::move(text))); };
    if (module != "tovek_client_v1") return refused("forbidden client import " + std::string(module) + "." + std::string(name));
    for (const ImportSpec& spec : kImports) {
        if (spec.name != name) continue;
        if (spec.permission &&
            std::find(permissions.begin(), permissions.end(), *spec.permission) == permissions.end()) {
            return refused(std::string(kPermissionMissing));
        }
        return core::ok_unit;
    }
    return refused("forbidden client import " + std::string(module) + "." + std::string(name));
}

// The function types given here must match how each handler reads its cells: one input cell per
// parameter and one output cell for the result. Handlers write out[0] only once the call can no
// longer fail. Those that need a permission test it again on every call, independently of
// check_client_import.
void link_client_imports(wasm::Linker& linker) {
    const std::string m("tovek_client_v1");
    linker.define_func(m, "team_count", FuncType{{}, {ValType::I32}},
                       [](wasm::Caller& c, auto, std::span<std::uint64_t> out) -> HostResult {
                           const ModRecord& r = record_of(c);
                           if (!permitted(r, defs::ClientPermission::PublicMatch)) return fail(kPermissionMissing);
                           out[0] = cell32(static_cast<std::int64_t>(snapshot_of(r).teams.size()));
                           return core::ok_unit;
                       });
    linker.define_func(m, "team_value", FuncType{{ValType::I32, ValType::I32}, {ValType::I64}},
                       [](wasm::Caller& c, std::span<const std::uint64_t> in, std::span<std::uint64_t> out) -> HostResult {
                           const ModRecord& r = record_of(c);
                           if (!permitted(r, defs::ClientPermission::PublicMatch)) return fail(kPermissionMissing);
                           auto team = team_at(r, in[0]);
                           if (!team.ok()) return core::fail(std::move(team).error());
                           const std::int32_t field = signed32(in[1]);
                           // The field number selects what the cell means: 0 gives the packed
                           // colour and 1 the team's value. Other numbers are an error, so a guest
                           // cannot mistake a default for data.
                           if (field == 0) {
                               out[0] = packed((*team)->colour);
                           } else if (field == 1) {
                               out[0] = (*team)->value;
                           } else {
                               return fail("unknown public team field");
                           }
                           return core::ok_unit;
                       });
    linker.define_func(m, "team_label", FuncType{{ValType::I32, ValType::I32, ValType::I32}, {ValType::I32}},
                       [](wasm::Caller& c, std::span<const std::uint64_t> in, std::span<std::uint64_t> out) -> HostResult {
                           const ModRecord& r = record_of(c);
                           if (!permitted(r, defs::ClientPermission::PublicMatch)) return fail(kPermissionMissing);
                           auto team = team_at(r, in[0]);
                           if (!team.ok()) return core::fail(std::move(team).error());
                           const std::string& label = (*team)->label;
                           const std::int32_t cap = signed32(in[2]);
                           // A label that does not fit is refused, not cut short: five bytes need
                           // a capacity of at least 5. No terminator is written, so the guest has
                           // to use the returned length.
                           if (cap < 0 || static_cast<std::size_t>(cap) < label.size()) return fail("client text capacity");
                           // Only the label's own bytes must lie in guest memory; the rest of the
                           // claimed capacity is not checked or written.
                           auto range = guest_range(c, signed32(in[1]), label.size());
                           if (!range.ok()) return core::fail(std::move(range).error());
                           std::memcpy(range->data(), label.data(), label.size());
                           out[0] = cell32(static_cast<std::int64_t>(label.size()));
                           return core::ok_unit;
                       });
    linker.define_func(m, "phase", FuncType{{}, {ValType::I32}},
                       [](wasm::Caller& c, auto, std::span<std::uint64_t> out) -> HostResult {
                           const ModRecord& r = record_of(c);
                           if (!permitted(r, defs::ClientPermission::PublicMatch)) return fail(kPermissionMissing);
                           out[0] = snapshot_of(r).phase;
                           return core::ok_unit;
                       });
    linker.define_func(m, "tick", FuncType{{}, {ValType::I64}},
                       [](wasm::Caller& c, auto, std::span<std::uint64_t> out) -> HostResult {
                           // Reads the snapshot without a permission test, in line with the table,
                           // where "tick" has none.
                           out[0] = static_cast<std::uint64_t>(snapshot_of(record_of(c)).tick);
                           return core::ok_unit;
                       });
    linker.define_func(m, "config", FuncType{{ValType::I32, ValType::I32}, {ValType::I64}},
                       [](wasm::Caller& c, std::span<const std::uint64_t> in, std::span<std::uint64_t> out) -> HostResult {
                           const ModRecord& r = record_of(c);
                           // The guest addresses settings by their position in the declared list,
                           // while the resolved values are found by name. Changing the order of
                           // declarations therefore changes the indexes a module must use.
                           const auto& declared = r.component.metadata.config;
                           // Negative indexes are refused like those past the end.
                           const std::int32_t index = signed32(in[0]);
                           if (index < 0 || static_cast<std::size_t>(index) >= declared.size()) {
                               return fail("client config field");
                           }
                           const defs::Config& entry = declared[static_cast<std::size_t>(index)];
                           const auto value = r.component.config.find(entry.name);
                           // A setting that is declared but has no resolved value gives the same
                           // error as a bad index.
                           if (value == r.component.config.end()) return fail("client config field");
                           auto scalar = config_scalar(entry, value->second, signed32(in[1]));
                           if (!scalar.ok()) return core::fail(std::move(scalar).error());
                           // The cast keeps all 64 bits, so a -1 from config_scalar is still -1
                           // when the guest reads the cell as a signed I64.
                           out[0] = static_cast<std::uint64_t>(*scalar);
                           return core::ok_unit;
                       });
    linker.define_func(
        m, "panel", FuncType{{ValType::I32, ValType::I32, ValType::I32, ValType::I32}, {ValType::I32}},
        [](wasm::Caller& c, std::span<const std::uint64_t> in, std::span<std::uint64_t> out) -> HostResult {
            ModRecord& r = record_of(c);
            if (!permitted(r, defs::ClientPermission::HudPanels)) return fail(kPermissionMissing);
            const std::int32_t slot = signed32(in[0]);
            const auto& slots = r.component.metadata.slots;
            // The number is limited to 0 or 1 before it is cast to the enum. The module must also
            // have declared that slot, so it cannot write into one it did not ask for.
            if ((slot != 0 && slot != 1) ||
                std::find(slots.begin(), slots.end(), static_cast<defs::PanelSlot>(slot)) == slots.end()) {
                return fail("unowned client panel slot");
            }
            const std::int32_t len = signed32(in[2]);
            const std::uint64_t rgb = static_cast<std::uint32_t>(in[3]);
            // Counts the lines already waiting in this slot, since the limit of two applies per
            // slot and not to the module as a whole.
            const auto in_slot = std::count_if(r.pending_lines.begin(), r.pending_lines.end(),
                                               [&](const PanelLine& l) { return l.slot == static_cast<std::uint32_t>(slot); });
            // len < 1 is tested first, so a negative length never reaches the unsigned cast in the
            // byte budget. With 4,000 bytes pending, a line of 96 still fits and one of 97 does
            // not. A colour must fit in 24 bits.
            if (len < 1 || len > 128 || r.pending_bytes + static_cast<std::uint64_t>(len) > 4'096 || rgb >= (1u << 24) ||
                in_slot >= 2) {
                return fail("client panel output budget or color");
            }
            auto range = guest_range(c, signed32(in[1]), static_cast<std::uint64_t>(len));
            if (!range.ok()) return core::fail(std::move(range).error());
            // Copies the bytes out of guest memory before checking them, so the text that was
            // checked is the text that is queued, whatever the guest writes there later.
            const std::string text(reinterpret_cast<const char*>(range->data()), range->size());
            if (!defs::utf8::is_valid(text)) return fail("invalid panel UTF-8");
            if (has_control_character(text)) return fail("control character in panel");
            // The record changes only after every check has passed, so a refused line uses up
            // neither bytes nor a place in its slot.
            r.pending_bytes += static_cast<std::uint64_t>(len);
            r.pending_lines.push_back(PanelLine{r.component.metadata.id, text, static_cast<std::uint32_t>(slot),
                                                {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                                 static_cast<std::uint8_t>(rgb >> 16)}});
            // The result is always 0 on success; failures are reported through the error, not
            // through this value.
            out[0] = 0;
            return core::ok_unit;
        });
}

}  // namespace tovek::modhost
