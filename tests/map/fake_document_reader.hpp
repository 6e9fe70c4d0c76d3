#pragma once
// A document reader for tests: materials are a comma-separated id list, a
// scene "bad" fails validation, a hydrology "nosoil" names an unknown soil,
// and any section "broken" is refused.

#include <string>

#include "map/map_document.hpp"

namespace tovek::map::test {

class FakeReader final : public DocumentReader {
public:
    MapStatus read_section(TypedSection s, std::span<const std::uint8_t> t, MapDocument& d, world::World& w) const override {
        const std::string body(t.begin(), t.end());
        if (body == "broken") return map_fail("invalid typed map section");
        if (s == TypedSection::Materials) {
            world::World::Materials list;
            std::size_t at = 0;
            while (at <= body.size()) {
                const std::size_t comma = std::min(body.find(',', at), body.size());
                list.push_back({body.substr(at, comma - at)});
                at = comma + 1;
            }
            if (!w.set_materials(std::move(list))) return map_fail("invalid material definitions or water volumes");
        }
        d.typed_text[static_cast<std::size_t>(s)].emplace(t.begin(), t.end());
        return core::ok_unit;
    }
    bool validate_document(const MapDocument& d, const world::World&) const override {
        const auto& scene = d.typed(TypedSection::Scene);
        return !scene || std::string(scene->begin(), scene->end()) != "bad";
    }
    bool soils_known(const MapDocument& d, const world::World&) const override {
        const auto& h = d.typed(TypedSection::Hydrology);
        return !h || std::string(h->begin(), h->end()) != "nosoil";
    }
};

}  // namespace tovek::map::test
