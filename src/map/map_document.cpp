#include "map/map_document.hpp"

#include "map/json_disposal_stack.hpp"

namespace tovek::map {

namespace {

template <class Map>
void erase_first(Map& m) {
    m.erase(m.begin());
}

}  // namespace

bool retire_map_document_step(MapDocument& d, JsonDisposalStack& stack) {
    if (!stack.empty()) {
        stack.step();
        return false;
    }
    if (!d.mod_data.empty()) {
        auto node = d.mod_data.extract(d.mod_data.begin());
        std::string().swap(node.key());
        stack.push_value(std::move(node.mapped()));
        return false;
    }
    if (!d.requirements.empty()) {
        d.requirements.pop_back();
        return false;
    }
    if (!d.info.authors.empty()) {
        d.info.authors.pop_back();
        return false;
    }
    if (!d.info.origins.empty()) {
        auto& operations = d.info.origins.back().operations;
        if (!operations.empty()) {
            erase_first(operations);
        } else {
            d.info.origins.pop_back();
        }
        return false;
    }
    if (d.placement && !d.placement->areas.empty()) {
        d.placement->areas.pop_back();
        return false;
    }
    if (d.placement && !d.placement->excluded.empty()) {
        d.placement->excluded.pop_back();
        return false;
    }
    if (d.generator && !d.generator->parameters.empty()) {
        erase_first(d.generator->parameters);
        return false;
    }
    if (!d.sites.empty()) {
        erase_first(d.sites);
        return false;
    }
    if (!d.editorial.empty()) {
        erase_first(d.editorial);
        return false;
    }
    if (d.scene && !d.scene->ambience.empty()) {
        erase_first(d.scene->ambience);
        return false;
    }
    if (d.hydrology.rain && !d.hydrology.rain->soils.empty()) {
        erase_first(d.hydrology.rain->soils);
        return false;
    }
    if (!d.hydrology.coasts.empty()) {
        erase_first(d.hydrology.coasts);
        return false;
    }
    return true;
}

}  // namespace tovek::map
