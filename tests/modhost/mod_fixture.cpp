/*
 * Builds client mods for tests as real module bytes: WebAssembly text is assembled around a
 * caller's event body, turned into binary and given its declaration as a trailing custom section.
 * The finished bytes are then hashed, and that one identity ties together the component, the grant
 * and the code map entry. Session gathers such mods into a plan, its grants and the map.
 */
#include "modhost/mod_fixture.hpp"

#include "defs/identifiers.hpp"
#include "defs/json/bounded_json.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::modhost::test {
namespace {

// Appends v as unsigned LEB128, low seven bits first: 300 becomes 0xAC 0x02. The loop runs at
// least once, so 0 still writes one byte.
void leb(Bytes& b, std::uint32_t v) {
    do {
        std::uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v) byte |= 0x80;
        b.push_back(byte);
    } while (v);
}

constexpr std::string_view kImports = R"(
  (import "tovek_client_v1" "team_count" (func $team_count (result i32)))
  (import "tovek_client_v1" "team_value" (func $team_value (param i32 i32) (result i64)))
  (import "tovek_client_v1" "team_label" (func $team_label (param i32 i32 i32) (result i32)))
  (import "tovek_client_v1" "phase" (func $phase (result i32)))
  (import "tovek_client_v1" "tick" (func $tick (result i64)))
  (import "tovek_client_v1" "config" (func $config (param i32 i32) (result i64)))
  (import "tovek_client_v1" "panel" (func $panel (param i32 i32 i32 i32) (result i32)))
)";

}  // namespace

void append_custom_section(Bytes& module, std::string_view name, std::string_view content) {
    // Built apart because its byte count, which includes the encoded name length, has to be
    // written before it.
    Bytes body;
    leb(body, static_cast<std::uint32_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), content.begin(), content.end());
    // Section id 0 marks a custom section.
    module.push_back(0);
    leb(module, static_cast<std::uint32_t>(body.size()));
    module.insert(module.end(), body.begin(), body.end());
}

defs::ClientMetadata metadata(std::string id) {
    defs::ClientMetadata m;
    m.info.name = "hud";
    m.info.title = "Hud";
    m.abi = 1;
    m.id = std::move(id);
    m.label = "Hud";
    m.contract = "example.arena/1";
    m.presentation = "tovek.game.presentation/73";
    m.permissions = {defs::ClientPermission::PublicMatch, defs::ClientPermission::HudPanels};
    m.slots = {defs::PanelSlot::UpperCenter};
    // Matches the one-page memory that make_mod exports.
    m.memory_pages = 1;
    return m;
}

TestMod mod_over(const defs::ClientMetadata& m, Bytes code) {
    TestMod mod;
    mod.component.metadata = m;
    // Taken before the bytes move into mod.code below.
    mod.component.hash = defs::sha256_identity(std::span<const std::uint8_t>(code));
    mod.grant = settings::Grant{m.id, mod.component.hash, m.contract, m.permissions, std::nullopt, {}};
    mod.code = std::move(code);
    return mod;
}

std::optional<TestMod> make_mod(const defs::ClientMetadata& m, std::string_view body, std::string_view extra,
                                std::map<std::string, defs::ConfigValue> config, std::string_view extra_imports) {
    std::string text = "(module";
    // The text format wants imports ahead of the module's own functions and memories, so
    // extra_imports cannot go in with extra.
    text += kImports;
    text += extra_imports;
    text += R"(  (memory (export "memory") 1)
  (func (export "tovek_client_event") (param $kind i32) (result i32))";
    text += body;
    text += ")\n";
    text += extra;
    text += ")";
    auto code = wasm::test::wat(text);
    if (!code) return std::nullopt;
    // Has to precede mod_over, whose hash must cover the appended section too.
    append_custom_section(*code, "tovek.client/2", defs::client_metadata_json_text(m));
    TestMod mod = mod_over(m, std::move(*code));
    mod.component.config = std::move(config);
    mod.grant.config = mod.component.config;
    return mod;
}

void Session::add(TestMod mod, bool root) {
    if (root) plan.roots.insert(mod.component.metadata.id);
    // Copied, not moved: the component's hash is read again for the map key.
    plan.components.push_back(mod.component);
    grants.push_back(mod.grant);
    code.push_back(std::move(mod.code));
    // The vectors' buffers stay put when the outer vector grows.
    map.insert_or_assign(defs::parse_sha256_identity(mod.component.hash).value(),
                         std::span<const std::uint8_t>(code.back()));
}

}  // namespace tovek::modhost::test
