/*
 * Walks a terrain tree depth first, rebuilds each interior's totals from its children and compares
 * them with the stored ones. Mismatches go into one shared string that later ones overwrite, so a
 * failing test shows the last mismatch found, and a parent's check runs after its children's.
 */
#pragma once
// Helpers for terrain tests: direct access to a tree's root and a from-scratch
// recomputation of every subtree counter.

#include <gtest/gtest.h>

#include "world/terrain.hpp"

namespace tovek::world {

struct TerrainProbe {
    // Hands out a mutable reference, so a write through it changes the tree without updating any
    // counter.
    static TerrainNode& root(Terrain& t) { return t.root_; }
};

struct Recount {
    std::uint64_t bytes = 0;
    std::uint64_t pages = 0;
    std::uint64_t needing = 0;
    std::uint64_t payload = 0;
    bool unknown = false;
};

// Recomputes a subtree's counters and checks them against the stored ones.
inline Recount recount(const TerrainNode& node, std::uint32_t level, std::string* fault) {
    Recount r;
    if (node.is_unknown()) {
        r.unknown = true;
        return r;
    }
    if (const TerrainPage* page = node.as_page()) {
        if (level != 0) *fault = "page above level 0";
        if (page->occupied() == 0) *fault = "empty page kept in the tree";
        return {page->byte_size(), 1, page->needs_compaction() ? 1u : 0u, page->material_payload(), false};
    }
    const TerrainInterior* in = node.as_interior();
    // A node of no kind adds nothing and is not unknown.
    if (!in) return r;
    if (level == 0) *fault = "interior at level 0";
    // Stored bytes cover the interior itself as well as everything below it.
    r.bytes = TerrainInterior::kNodeBytes;
    std::uint16_t unknown_children = 0;
    for (const TerrainNode& child : in->children) {
        const Recount c = recount(child, level - 1, fault);
        r.bytes += c.bytes;
        r.pages += c.pages;
        r.needing += c.needing;
        r.payload += c.payload;
        // Counts direct children, not unknown nodes: a child interior holding three unknown nodes
        // adds 1.
        if (c.unknown) ++unknown_children;
    }
    if (r.bytes != in->resident_bytes) *fault = "resident_bytes";
    if (r.pages != in->pages) *fault = "pages";
    if (r.needing != in->pages_needing_compaction) *fault = "pages_needing_compaction";
    if (unknown_children != in->unknown_children) *fault = "unknown_children";
    if (in->pages == 0 && in->unknown_children == 0) *fault = "interior without pages or unknown parts";
    r.unknown = unknown_children > 0;
    return r;
}

inline void expect_counters_exact(const Terrain& t) {
    std::string fault;
    const Recount r = recount(t.root(), t.levels(), &fault);
    EXPECT_EQ(fault, "");
    // Payload is compared only here, for the whole tree.
    EXPECT_EQ(r.payload, t.material_payload());
}

}  // namespace tovek::world
