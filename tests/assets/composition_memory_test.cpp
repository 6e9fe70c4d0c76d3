// What the composition check holds, counted at the allocator, against what
// it reserves from the loading ledger, found from the ledger alone; and
// what starting a preparation keeps. This
// file replaces the program's allocation functions with malloc-backed ones
// that keep, for the thread that asks, the bytes held now and at the peak.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "assets/manifest/composition_check.hpp"
#include "assets/manifest/manifest_preparation.hpp"
#include "manifest_fixture.hpp"

namespace {

// Each block carries the size it was asked for in a header before it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

thread_local bool counting = false;
thread_local std::uint64_t held = 0;
thread_local std::uint64_t peak = 0;

void* allocation(std::size_t n) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = n;
    if (counting) {
        held += n;
        if (held > peak) peak = held;
    }
    return block + kHeader;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    const std::size_t n = *reinterpret_cast<std::size_t*>(block);
    if (counting) held -= std::min<std::uint64_t>(held, n);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocation(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocation(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocation(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocation(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace tovek::assets {
namespace {

using testing::ManifestFixture;

// Patterns whose names are near the longest a role may be, so that what
// their table holds outgrows what the definitions bring.
constexpr std::size_t kPatterns = 8;
std::string pattern_role(std::size_t k, const std::string& id) {
    return "acme.things." + id + ".model.of.a.rather.long.role.name.k" + std::to_string(k);
}

// How a grown fixture's pattern over its definitions is declared.
enum class Roles { Declared, Undeclared };

// The fixture with `n` valid named definitions of a system its module
// provides, role patterns naming models for each, and a client declaring
// `n` settings, each given a value. The patterns' roles are declared and
// bound, or left out of the composition's roles, which the check then
// refuses once it has expanded them all.
ManifestFixture grown(std::size_t n, Roles roles = Roles::Declared) {
    ManifestFixture f = testing::manifest_fixture(1);
    constexpr const char* kSystem = "acme.things";
    defs::PublicMod& mod = f.manifest.composition.mods[0];
    mod.metadata.provides.push_back(defs::Capability{kSystem, true});
    for (std::size_t k = 0; k < kPatterns; ++k) {
        mod.metadata.roles.push_back(defs::RolePattern{pattern_role(k, "{id}"), kSystem, std::nullopt, defs::AssetKind::Model});
    }
    mod.capabilities = {kSystem};
    f.manifest.composition.capabilities[kSystem] = {0};
    const defs::Reference model = f.manifest.entries.at("player.head.model");
    defs::Component& client = f.manifest.clients[0];
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = "n" + std::to_string(i);
        f.manifest.composition.definitions.push_back(defs::Definition{defs::NamedDef{kSystem, id, "N"}});
        for (std::size_t k = 0; roles == Roles::Declared && k < kPatterns; ++k) {
            f.manifest.composition.roles[pattern_role(k, id)] = defs::AssetKind::Model;
            f.manifest.entries[pattern_role(k, id)] = model;
        }
        const std::string setting = "s" + std::to_string(i);
        client.metadata.config.push_back(defs::Config{setting, defs::ClientConfigSchema{defs::ClientConfigSchema::Bool{}}});
        client.config.emplace(setting, defs::ConfigValue{true});
    }
    f.bind();
    return f;
}

// What the check answers: "ok" or the refusal's message.
std::string answer_of(const core::Status<>& s) { return s.ok() ? "ok" : s.error().message(); }

// The most the check holds at once beyond what was held before it, run
// with room to spare; it gives `expected`.
std::uint64_t held_at_peak(const defs::SessionManifest& manifest, const std::string& expected = "ok") {
    world::LoadingLedger ample([] {
        constexpr std::uint64_t kAmple = std::uint64_t{1} << 36;
        return core::Result<os::MemoryStatus>(os::MemoryStatus{kAmple, kAmple, kAmple});
    });
    held = 0;
    peak = 0;
    counting = true;
    const std::string answer = answer_of(validate_composition(manifest, ample));
    counting = false;
    EXPECT_EQ(answer, expected);
    return peak;
}

// What the check reserves, from the ledger's answers alone: the least
// capacity with which it gives `expected` rather than the ledger's refusal.
std::uint64_t reserved(const defs::SessionManifest& manifest, const std::string& expected = "ok") {
    const auto passes = [&](std::uint64_t capacity) {
        // The capacity is half the least memory figure.
        world::LoadingLedger ledger([capacity] {
            return core::Result<os::MemoryStatus>(os::MemoryStatus{2 * capacity, 2 * capacity, 2 * capacity});
        });
        return answer_of(validate_composition(manifest, ledger)) == expected;
    };
    std::uint64_t low = 0, high = std::uint64_t{1} << 32;
    EXPECT_TRUE(passes(high));
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (passes(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

// Every byte the check holds more for a larger manifest is reserved before
// it is held: thousands more definitions, settings and roles their pattern
// expands to raise what the ledger is asked for by at least what the
// allocator counts.
TEST(CompositionCheck, WhatItHoldsForMoreContentIsReservedFirst) {
    const ManifestFixture small = grown(10);
    const ManifestFixture large = grown(4000);
    const std::uint64_t more_held = held_at_peak(large.manifest) - held_at_peak(small.manifest);
    const std::uint64_t more_reserved = reserved(large.manifest) - reserved(small.manifest);
    EXPECT_GE(more_held, 4000u * sizeof(void*));  // the count sees the tables at all
    EXPECT_GE(more_reserved, more_held) << "held " << more_held << ", reserved " << more_reserved;
}

// A pattern that expands to names the composition does not declare is
// refused only after the whole table is built: what that table holds is
// charged as it grows, so a larger expansion asks the ledger for at least
// what it holds before it reaches the refusal; without room for it, the
// ledger's refusal comes first and nothing stays reserved.
TEST(CompositionCheck, ARoleTableBeyondTheDeclaredRolesIsChargedAsItGrows) {
    const std::string differs = "public role set differs from declarations";
    const ManifestFixture small = grown(10, Roles::Undeclared);
    const ManifestFixture large = grown(4000, Roles::Undeclared);
    const std::uint64_t more_held = held_at_peak(large.manifest, differs) - held_at_peak(small.manifest, differs);
    const std::uint64_t more_reserved = reserved(large.manifest, differs) - reserved(small.manifest, differs);
    EXPECT_GE(more_held, 4000u * 2 * sizeof(std::string));  // the table's names at least
    EXPECT_GE(more_reserved, more_held) << "held " << more_held << ", reserved " << more_reserved;

    const std::uint64_t up_front = composition_check_bytes(large.manifest);
    world::LoadingLedger tight([up_front] {
        return core::Result<os::MemoryStatus>(os::MemoryStatus{2 * up_front, 2 * up_front, 2 * up_front});
    });
    EXPECT_EQ(answer_of(validate_composition(large.manifest, tight)), "loading memory is busy");
    EXPECT_EQ(tight.state().reserved, 0u);
}

// Starting a preparation keeps nothing per entry: the entries are read in
// the manifest, not copied into a list of their own.
TEST(ManifestPreparation, StartingKeepsNoCopyOfTheEntries) {
    constexpr std::size_t kRoles = 2000;
    ManifestFixture f = testing::manifest_fixture();
    const defs::Reference sound = f.add(testing::audio_payload().b, defs::ArtifactKind::Audio);
    for (std::size_t i = 0; i < kRoles; ++i) {
        const std::string role = "sound." + std::to_string(i);
        f.manifest.composition.mods[0].metadata.roles.push_back({role, std::nullopt, std::nullopt, defs::AssetKind::Audio});
        f.manifest.composition.roles[role] = defs::AssetKind::Audio;
        f.manifest.entries[role] = sound;
    }
    f.bind();
    SessionContent content = f.content();
    held = 0;
    counting = true;
    auto preparation = start_manifest_preparation(std::move(content));
    counting = false;
    ASSERT_TRUE(preparation.ok()) << preparation.error().message();
    EXPECT_LT(held, kRoles * sizeof(void*));
}

}  // namespace
}  // namespace tovek::assets
