// Writes the seed corpus of fuzz_map_container into the folder named on the
// command line: a small map holding every section kind, water over two
// water pages, and every page form (uniform, 8- and 16-bit palette, dense,
// each with and without materials, full and partial pages), as a disk map,
// a map description and a world state, each behind the selector byte that
// reads it as that kind, plus some read as the other kinds. Every fuzz input
// decodes whatever pages its bytes name, so the seeds are kept to a few
// pages: a mutated seed costs what the seed costs. Run by hand when the
// format moves (built in the fuzz tree on request: cmake --build build-fuzz
// --target map_container_seeds, then run with the seed folder); it refuses
// to write a map that lacks a page form.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_export.hpp"
#include "map/native_decoder.hpp"
#include "map/typed_sections.hpp"

using namespace tovek;

namespace {

const auto kPlenty = [] {
    return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 33, 1ull << 33, 1ull << 33});
};

// The world of a fuzz input's description is this size, so a world state
// must be too; the disk map keeps to its corner to stay small.
const world::WorldBounds kStateBounds{{0, 0, 0}, {64, 64, 64}};
const world::WorldBounds kMapBounds{{-8, -4, 100}, {12, 30, 120}};

bool fill(world::World& w, const world::WorldBounds& b) {
    if (!w.set_materials({{"stone", 4, 0, 0, 200, 10, 300}, {"mud", 1, 2, 3, 100, 0, 65535}, {"glass"}})) return false;
    const std::int64_t x0 = b.min[0], y0 = b.min[1], z0 = b.min[2];
    for (std::int64_t z = z0; z < z0 + 20; ++z)
        for (std::int64_t y = y0; y < y0 + 34; ++y)
            for (std::int64_t x = x0; x < x0 + 20; ++x) {
                const std::int64_t px = x - x0, py = y - y0, pz = z - z0;
                std::uint64_t colour = 0, material = 0;
                // Every page slot holds another form: a 16-bit palette
                // with and without materials (one of more values than a
                // hash table of page keys holds), 8-bit palettes, single
                // values and dense pages, each with and without materials.
                const std::uint64_t distinct =
                    static_cast<std::uint64_t>(px * 7919 + py * 104729 + pz * 1299709) & 0xFFFFFF;
                const int slot = (px >= 16 ? 1 : 0) | (py >= 32 ? 2 : 0) | (pz >= 16 ? 4 : 0);
                switch (slot) {
                    case 0:  // full page, palette of 700 values below, air above
                        if (py >= 8) continue;
                        colour = static_cast<std::uint64_t>((px * 7 + py * 131 + pz * 29) % 700);
                        break;
                    case 1:  // palette of 450 keys with materials
                        colour = static_cast<std::uint64_t>((px * 7 + py * 131 + pz * 29) % 150);
                        material = static_cast<std::uint64_t>(py + pz) % 3;
                        break;
                    case 2: colour = 0x123456; break;
                    case 3: colour = 0xABCDEF, material = 2; break;
                    case 4:  // palette of 15 keys with materials
                        colour = static_cast<std::uint64_t>((px + pz) % 5) * 0x010101;
                        material = static_cast<std::uint64_t>(px % 3);
                        break;
                    case 5:  // dense, materials on part of it, some air
                        if ((px + py + pz) % 5 == 0) continue;
                        colour = distinct;
                        material = py < 8 ? 1 + static_cast<std::uint64_t>(py + pz) % 3 : 0;
                        break;
                    case 6: colour = distinct; break;
                    default: colour = static_cast<std::uint64_t>(px % 3) * 0x020202; break;
                }
                if (!w.set_voxel({x, y, z}, colour | (3ull << 24) | (material << 32))) return false;
            }
    const world::WaterStyle styles[] = {
        {{20, 60, 200}, 255, false, 1},
        {{30, 90, 120}, 128, true, 2},
        {{200, 200, 255}, 40, false, 7},
    };
    for (std::uint64_t x = 0; x < 20; ++x)
        for (std::uint64_t z = 0; z < 3; ++z) {
            world::WaterRegion r;
            r.x0 = x, r.x1 = x + 1, r.z0 = z, r.z1 = z + 1;
            r.bottom = 20 + z % 2;
            r.top = (23 + x % 3) * 256 + 17;
            r.style = styles[(x / 4 + z) % 3];
            if (!w.replace_water_column(x, z, std::span(&r, 1))) return false;
        }
    return true;
}

template <class T>
T read(std::string_view text) {
    auto v = map::check_typed_map_section<T>(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!v) {
        std::fprintf(stderr, "section refused: %.*s\n", static_cast<int>(v.error().text.size()), v.error().text.data());
        std::exit(1);
    }
    return std::move(*v);
}

map::MapDocument document() {
    map::MapDocument d;
    d.info = read<defs::Info>(
        R"({"name":"quarry","title":"The \"Quarry\"","description":"Dug\tby hand.\nTwice.","authors":["Ann","Bo"],)"
        R"("license":"CC0","origins":[{"format":"vox","name":"rock.vox","sha256":"sha256:)" +
        std::string(64, 'a') + R"(","operations":{"flip":"x","scale":"2"}}]})");
    d.generator = read<map::GeneratorRecipe>(
        R"({"generator":"caves","revision":{"kind":"number","value":3},"seed":42,"parameters":{"depth":-5,"width":12}})");
    d.mod_data = read<map::ModData>(R"({"demo.mod/1":{"n":[1,-2,2.5,1e+300],"s":"x\b\u0001","t":true,"u":null}})");
    d.requirements = {"demo.mod", "extra.rules"};
    d.sites = read<map::MapSites>(
        R"({"pit":{"kind":"area","min":{"cell":[-8,-4,100],"offset":[0.0,0.0,0.0]},)"
        R"("max":{"cell":[0,4,110],"offset":[0.5,0.0,0.25]}},)"
        R"("spawn":{"kind":"point","position":{"cell":[0,20,110],"offset":[0.5,0.0,0.5]},"yaw":7.038531e-26}})");
    d.placement = read<map::Placement>(R"({"areas":["pit"],"excluded":["pit"]})");
    d.scene = read<defs::Scene>(
        R"({"atmosphere":{"sky":[90,140,250],"horizon":[200,210,220],"light":0.75,"fog_start":8.0,"fog_end":96.0,)"
        R"("render_distance":128.0,"acoustics":{"propagation":true,"sound_speed":343.0,"reflection_range":40.0,)"
        R"("echo_gain":0.5,"reverb_gain":0.25,"decay_seconds":1.5,"damping_hz":8000.0}},)"
        R"("ambience":{"drips":{"gain":0.4,"region":{"min":{"cell":[-8,-4,100],"offset":[0.0,0.0,0.0]},)"
        R"("max":{"cell":[0,4,110],"offset":[0.0,0.0,0.0]},"fade":6.0}},)"
        R"("lake":{"gain":1.0,"region":null,"water":{"body":1,"fade":12.0}}}})");
    d.hydrology = read<map::Hydrology>(
        R"({"drag":0.5,"rain":{"rate":0.25,"soils":{"mud":{"capacity":2.0,"infiltration":0.5,"drain_seconds":30.0},)"
        R"("stone":{"capacity":0.5,"infiltration":0.0,"drain_seconds":1.0}},)"
        R"("water":{"color":[20,60,200],"opacity":255,"allow_building":false,"body":1}},)"
        R"("evaporation":{"rate":0.01,"wind_response":1.0},)"
        R"("exchanges":[{"kind":"source","position":[3,20,3],"rate":1.5,)"
        R"("water":{"color":[1,2,3],"opacity":9,"allow_building":true,"body":4}},)"
        R"({"kind":"drain","position":[10,0,10],"rate":0.0},)"
        R"({"kind":"boundary","min":[0,10],"max":[1,20],"level":{"cell":20,"offset":0.5},"response":0.5,)"
        R"("water":{"color":[1,2,3],"opacity":255,"allow_building":false,"body":5}}],)"
        R"("coasts":{"east":{"min":[19,0],"max":[20,20],"level":{"cell":34,"offset":0.0},"response":2.0,)"
        R"("water":{"color":[4,5,6],"opacity":100,"allow_building":false,"body":6}}}})");
    d.editorial["a-notes"] = {'f', 'i', 'r', 's', 't'};
    d.editorial["b-notes"] = std::vector<std::uint8_t>(3000, 'b');
    return d;
}

std::vector<std::uint8_t> encode(const world::World& w, std::optional<map::MapDocument> d, map::PayloadKind kind) {
    auto e = map::export_native_map(w, std::move(d), kind, kPlenty);
    if (!e) {
        std::fprintf(stderr, "export refused: %.*s\n", static_cast<int>(e.error().text.size()), e.error().text.data());
        std::exit(1);
    }
    while (!map::encode_native_map(*e, 64)) {
    }
    auto out = map::finish_native_map(std::move(*e));
    if (!out) {
        std::fprintf(stderr, "encoding failed: %.*s\n", static_cast<int>(out.error().text.size()), out.error().text.data());
        std::exit(1);
    }
    return *out;
}

// Whether the disk map reads back with every page form among its pages
// (dense, uniform, 8-bit and 16-bit palette), with and without materials.
bool holds_every_page_form(const std::vector<std::uint8_t>& bytes) {
    auto map = map::decode_disk_map(bytes, kPlenty(), map::DecoderServices{});
    if (!map) {
        std::fprintf(stderr, "the disk map does not read back: %.*s\n", static_cast<int>(map.error().text.size()),
                     map.error().text.data());
        return false;
    }
    bool seen[4][2] = {};
    world::TerrainCursor cursor(map->world.terrain);
    const auto e = map->world.extents();
    for (std::uint64_t z = 0; z < e[2]; z += world::kPageZ)
        for (std::uint64_t y = 0; y < e[1]; y += world::kPageY)
            for (std::uint64_t x = 0; x < e[0]; x += world::kPageX)
                if (const auto* page = cursor.page_at({x, y, z}))
                    seen[page->values().index()][page->material_payload() != 0] = true;
    bool all = true;
    for (int form = 0; form < 4; ++form) {
        std::fprintf(stderr, "page form %d: %s without materials, %s with\n", form, seen[form][0] ? "seen" : "NOT seen",
                     seen[form][1] ? "seen" : "NOT seen");
        all = all && seen[form][0] && seen[form][1];
    }
    return all;
}

void write(const std::string& dir, const char* name, std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    auto map_world = world::World::create(kMapBounds);
    auto state_world = world::World::create(kStateBounds);
    if (!map_world || !state_world || !fill(*map_world, kMapBounds) || !fill(*state_world, kStateBounds)) {
        std::fprintf(stderr, "could not build the worlds\n");
        return 1;
    }
    // Selectors: 0 disk map, 1 description, 2 world state, 3 region snapshot.
    const auto disk = encode(*map_world, document(), map::PayloadKind::DiskMap);
    if (!holds_every_page_form(disk)) return 1;
    write(dir, "disk_map.in", 0, disk);
    write(dir, "disk_map_as_world_state.in", 2, disk);  // bounds unlike the description's
    write(dir, "disk_map_as_snapshot.in", 3, disk);
    // A map of no chunk at all: the exporter drops a page cleared again.
    auto air_world = world::World::create({{0, 0, 0}, {4, 2, 4}});
    if (!air_world || !air_world->set_voxel({1, 1, 1}, 0x123456 | (3ull << 24)) || !air_world->set_voxel({1, 1, 1}, 0))
        return 1;
    write(dir, "empty_disk_map.in", 0, encode(*air_world, std::nullopt, map::PayloadKind::DiskMap));
    const auto description = encode(*map_world, document(), map::PayloadKind::MapDescription);
    for (std::uint8_t s = 0; s < 4; ++s) {
        static const char* const names[] = {"description_as_disk_map.in", "description.in",
                                            "description_as_world_state.in", "description_as_snapshot.in"};
        write(dir, names[s], s, description);
    }
    write(dir, "world_state.in", 2, encode(*state_world, std::nullopt, map::PayloadKind::WorldState));
    return 0;
}
