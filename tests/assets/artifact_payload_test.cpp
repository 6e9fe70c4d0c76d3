// The payload checks of mod packages and client declarations among a
// session's artifacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/manifest/manifest_preparation.hpp"
#include "defs/json/bounded_json.hpp"
#include "platform/json/charge.hpp"

namespace tovek::assets {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the smallest module that can carry metadata: the eight-byte WASM header, then one custom
// section (id 0) made of a length, a name and the content. The length counts the name's own length
// byte, hence the 1 in `size`. With the 11-letter name and 300 bytes of content, size is 312 and
// is written as B8 02: the low seven bits (0x38) with the continuation bit, then 312 >> 7 = 2.
Bytes package(std::string_view section, std::string_view content) {
    Bytes b = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00, 0x00};
    const std::size_t size = 1 + section.size() + content.size();
    // Two LEB128 bytes carry 14 bits, so 16383 is the largest size this encoding can express; a
    // longer section would get a wrong length.
    EXPECT_LT(size, 16384u);
    b.push_back(static_cast<std::uint8_t>((size & 0x7F) | 0x80));
    b.push_back(static_cast<std::uint8_t>(size >> 7));
    b.push_back(static_cast<std::uint8_t>(section.size()));
    b.insert(b.end(), section.begin(), section.end());
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Folds success and refusal into one string, so a single comparison checks both the outcome and
// the exact message.
std::string checked(defs::ArtifactKind kind, const Bytes& bytes) {
    const auto r = check_artifact_payload(kind, bytes);
    return r.ok() ? std::string("(ok)") : r.error().text();
}

TEST(ArtifactPayload, ModPackagesAndClientDeclarations) {
    defs::ModMetadata mod;
    mod.info.name = "arena";
    mod.info.title = "Arena";
    mod.version = 4;
    mod.id = "example.arena/1";
    mod.abi = 27;
    mod.hooks = {defs::Hook::Init};
    defs::ClientMetadata client;
    client.info.name = "hud";
    client.info.title = "Hud";
    client.abi = 1;
    client.id = "example.hud/1";
    client.label = "Hud";
    client.contract = "example.arena/1";
    client.presentation = "tovek.game.presentation/73";
    client.memory_pages = 1;
    const std::string client_text = defs::client_metadata_json_text(client);
    // Differs from `mod` in the ABI alone, so its refusal can come from nothing else.
    defs::ModMetadata old = mod;
    old.abi = 26;

    using K = defs::ArtifactKind;
    EXPECT_EQ(checked(K::Mod, package("tovek.mod/4", defs::mod_metadata_json_text(mod))), "(ok)");
    EXPECT_EQ(checked(K::Mod, package("tovek.mod/4", defs::mod_metadata_json_text(old))),
              "unsupported server mod ABI: example.arena/1 (ABI 26)");
    // The module is well formed but carries its section under the client name, so the lookup by
    // section name is what fails.
    EXPECT_EQ(checked(K::Mod, package("tovek.client/2", client_text)), "missing tovek.mod/4 metadata custom section");
    EXPECT_EQ(checked(K::ClientMod, package("tovek.client/2", client_text)), "(ok)");
    EXPECT_EQ(checked(K::ClientMod, bytes_of(client_text)), "invalid WASM header or artifact size");
    EXPECT_EQ(checked(K::ClientDeclaration, bytes_of(client_text)), "(ok)");
    // The extra space leaves the JSON value unchanged; the refusal shows that the bytes themselves
    // must be the canonical text.
    EXPECT_EQ(checked(K::ClientDeclaration, bytes_of(client_text + " ")), "noncanonical client declaration");
}

// Counts what a read reserves.
struct CountingCharge final : json::BufferCharge {
    json::JsonStatus reserve(std::size_t bytes) override {
        reserved += bytes;
        return core::ok_unit;
    }
    // Clamped so that the unsigned total stops at zero instead of wrapping. `reserved` is a
    // balance, not a peak: what is released before the check returns no longer counts in the tests
    // below.
    void release(std::size_t bytes) noexcept override { reserved -= std::min(reserved, bytes); }
    std::size_t reserved = 0;
};

// A client declaration's check parses it under the charge it is given: one
// with 20,000 dependencies pays for each one's string as it is read.
TEST(ArtifactPayload, ADeclarationIsParsedUnderTheGivenCharge) {
    defs::ClientMetadata client;
    client.info.name = "hud";
    client.info.title = "Hud";
    client.abi = 1;
    client.id = "example.hud/1";
    client.label = "Hud";
    client.contract = "example.arena/1";
    client.presentation = "tovek.game.presentation/73";
    client.memory_pages = 1;
    client.dependencies.assign(20'000, "a/1");
    CountingCharge charge;
    (void)check_artifact_payload(defs::ArtifactKind::ClientDeclaration,
                                 bytes_of(defs::client_metadata_json_text(client)), &charge);
    // The text spends only about six bytes on each dependency, so a charge for the input alone
    // would fall short of this bound. The check's own answer is discarded, as only the charge
    // matters here.
    EXPECT_GE(charge.reserved, 20'000 * sizeof(std::string));
}

// A server mod's embedded metadata is parsed under the charge too: one
// declaring 20,000 clock labels pays for each as it is read, and a charge
// that refuses ends the check with its own message.
TEST(ArtifactPayload, AServerModsMetadataIsParsedUnderTheGivenCharge) {
    defs::ModMetadata mod;
    mod.info.name = "arena";
    mod.info.title = "Arena";
    mod.version = 4;
    mod.id = "example.arena/1";
    mod.abi = 27;
    mod.hooks = {defs::Hook::Init};
    mod.clock_labels.assign(20'000, "x");
    const std::string text = defs::mod_metadata_json_text(mod);
    // Only the first nine bytes are wanted, the header and the section id; the resize below cuts
    // off the two-byte length and the name.
    Bytes module = package("tovek.mod/4", "");
    // A section this long needs a three-byte length: built by hand.
    module.resize(9);
    const std::size_t size = 1 + 11 + text.size();
    // Seven bits to a byte, lowest first, with the top bit set on all but the last. A size of
    // 100,000 gives A0 8D 06: 32 + 13 * 128 + 6 * 16384.
    module.push_back(static_cast<std::uint8_t>((size & 0x7F) | 0x80));
    module.push_back(static_cast<std::uint8_t>(((size >> 7) & 0x7F) | 0x80));
    module.push_back(static_cast<std::uint8_t>(size >> 14));
    module.push_back(11);
    for (const char c : std::string_view("tovek.mod/4")) module.push_back(static_cast<std::uint8_t>(c));
    module.insert(module.end(), text.begin(), text.end());

    CountingCharge charge;
    (void)check_artifact_payload(defs::ArtifactKind::Mod, module, &charge);
    EXPECT_GE(charge.reserved, 20'000 * sizeof(std::string));

    // Refuses from the first request on, so there is never anything to give back and `release` can
    // stay empty.
    struct Refusing final : json::BufferCharge {
        json::JsonStatus reserve(std::size_t) override { return core::fail(json::custom_error("no room")); }
        void release(std::size_t) noexcept override {}
    } refusing;
    const auto refused = check_artifact_payload(defs::ArtifactKind::Mod, module, &refusing);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().text().starts_with("no room")) << refused.error().text();
}

}  // namespace
}  // namespace tovek::assets
