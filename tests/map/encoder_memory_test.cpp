// The encoder's allocation failures, each named by what could not be held.
// This file replaces the program's allocation functions with malloc-backed
// ones that can be told to refuse one allocation of a given size; they pass
// everything through otherwise.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "document_texts.hpp"
#include "map/native_encoder.hpp"
#include "map/typed_sections.hpp"

namespace {

// Counts allocations of `refused_size` bytes while armed and refuses the one
// whose number is `refused_at`.
std::atomic<bool> armed{false};
std::atomic<std::size_t> refused_size{0};
std::atomic<std::int64_t> countdown{-1};
std::atomic<bool> refused{false};

void* allocation(std::size_t n) noexcept {
    if (armed.load(std::memory_order_relaxed) && n == refused_size.load(std::memory_order_relaxed) &&
        countdown.fetch_sub(1, std::memory_order_relaxed) == 0) {
        refused.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    return std::malloc(n == 0 ? 1 : n);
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
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tovek::map {
namespace {

world::LoadingLedger& roomy_ledger() {
    static world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 34;
        return os::MemoryStatus{g, g, g};
    });
    return ledger;
}

// Encodes a map description with an info document, refusing the `k`-th
// allocation of `size` bytes; the failure text, if the encode failed, and
// whether the refusal happened at all.
struct Attempt {
    std::optional<std::string> failure;
    bool refused = false;
};

Attempt encode_refusing(std::size_t size, std::int64_t k) {
    auto w = world::World::create({{0, 0, 0}, {16, 32, 16}});
    auto e = NativeMapEncoder::create(std::move(*w), PayloadKind::MapDescription);
    MapDocument d;
    const std::string_view info = test::kInfoText;
    d.info = *check_typed_map_section<defs::Info>(std::vector<std::uint8_t>(info.begin(), info.end()));
    auto builder = begin_document_sections(e->world(), std::move(d), 1 << 30, roomy_ledger());
    e->attach_document(std::move(*builder));

    Attempt a;
    refused_size = size;
    countdown = k;
    refused = false;
    armed = true;
    try {
        while (!encode_native_map(*e, 1)) {
        }
        auto out = finish_native_map(std::move(*e));
        armed = false;
        if (!out) a.failure = std::string(out.error().text);
    } catch (const std::bad_alloc&) {
        armed = false;
        a.failure = "bad_alloc";
    }
    a.refused = refused;
    return a;
}

// A document section's piece list holds one piece: when it cannot be had,
// the failure names the map's metadata, never its terrain output.
TEST(EncoderMemory, ADocumentPieceListThatCannotBeHadIsMetadata) {
    std::set<std::string> failures;
    for (std::int64_t k = 0; k < 10000; ++k) {
        const Attempt a = encode_refusing(sizeof(std::vector<std::uint8_t>), k);
        if (!a.refused) break;
        if (a.failure) failures.insert(*a.failure);
    }
    EXPECT_TRUE(failures.contains("not enough memory for map metadata"));
    EXPECT_FALSE(failures.contains("not enough memory for map output"));
}

}  // namespace
}  // namespace tovek::map
