/*
 * Reads a granted local module file and finds the id and contract that a module declares.
 * read_local_client_provider returns the file's bytes, and read_client_declaration walks a
 * module's sections by their stated sizes until it meets the custom section with the wanted name.
 * A module without that section is an error.
 */
#include "client/standin/mod_files.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/json/value.hpp"
#include "platform/os/file_io.hpp"

namespace tovek::client {
namespace {

core::Error refused(std::string text) { return core::other_error(std::move(text)); }

// An unsigned LEB128 of at most 32 bits.
bool read_u32(const std::vector<std::uint8_t>& b, std::size_t& at, std::uint32_t& out) {
    out = 0;
    // Each byte carries seven bits, lowest first, and a set top bit means another follows: 0x80
    // 0x01 gives 0 + (1 << 7) = 128. A fifth byte with that bit still set is refused.
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= b.size()) return false;
        const std::uint8_t byte = b[at++];
        out |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

}  // namespace

core::Result<std::vector<std::uint8_t>> read_local_client_provider(const settings::Grant& grant) {
    if (!grant.local) return core::fail(refused("no local mod provider"));
    std::error_code ec;
    // Looks at the path itself without following a link, so a symbolic link to a regular file is
    // refused too.
    const auto status = std::filesystem::symlink_status(*grant.local, ec);
    if (ec) return core::fail(refused(ec.message()));
    if (!std::filesystem::is_regular_file(status)) return core::fail(refused("local client provider is not a file"));
    auto text = os::read_file_capped(*grant.local, kLocalModFileLimit, "native asset exceeds size limit");
    if (!text) return core::fail(text.error());
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

core::Result<ClientDeclaration> read_client_declaration(const std::vector<std::uint8_t>& module) {
    static constexpr std::uint8_t kHeader[] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    // The length test comes first because std::equal reads eight bytes from the module.
    if (module.size() < 8 || !std::equal(std::begin(kHeader), std::end(kHeader), module.begin())) {
        return core::fail(refused("not a WebAssembly module"));
    }
    std::size_t at = 8;
    while (at < module.size()) {
        const std::uint8_t id = module[at++];
        std::uint32_t size = 0;
        // Compares the size with the bytes left instead of adding it to the position first, so a
        // huge value cannot overflow the sum.
        if (!read_u32(module, at, size) || size > module.size() - at) {
            return core::fail(refused("malformed WebAssembly section"));
        }
        const std::size_t end = at + size;
        // Id 0 marks a custom section, whose content starts with its own length-prefixed name. The
        // cursor p reads inside it while at stays at its start.
        if (id == 0) {
            std::size_t p = at;
            std::uint32_t name_size = 0;
            if (!read_u32(module, p, name_size) || name_size > end - p) {
                return core::fail(refused("malformed WebAssembly section"));
            }
            const std::string_view name(reinterpret_cast<const char*>(module.data() + p), name_size);
            p += name_size;
            // The first section with this name decides the result, even when its payload is
            // refused.
            if (name == "tovek.client/2") {
                const std::string_view payload(reinterpret_cast<const char*>(module.data() + p), end - p);
                auto value = json::parse_json_value(payload);
                if (!value) return core::fail(refused("client declaration is not JSON"));
                const json::JsonValue* id_value = value->find("id");
                const json::JsonValue* contract = value->find("contract");
                if (value->kind() != json::JsonValue::Kind::Object || id_value == nullptr || contract == nullptr ||
                    id_value->kind() != json::JsonValue::Kind::String ||
                    contract->kind() != json::JsonValue::Kind::String) {
                    return core::fail(refused("client declaration lacks id or contract"));
                }
                return ClientDeclaration{id_value->as_string(), contract->as_string()};
            }
        }
        at = end;
    }
    return core::fail(refused("missing tovek.client/2 section"));
}

}  // namespace tovek::client
