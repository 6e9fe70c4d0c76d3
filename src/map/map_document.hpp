#pragma once
// The document of a map: the records of its typed JSON sections and its
// editorial sections (opaque bytes under their names). A new document holds
// the empty information record, the default hydrology and nothing else; a
// section met while decoding replaces its part whole. The materials section
// is not kept here: it becomes the world's material table.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "defs/artifact_info.hpp"
#include "defs/map_contracts.hpp"
#include "defs/scene.hpp"
#include "map/generator_recipe.hpp"
#include "map/hydrology.hpp"
#include "map/sites.hpp"

namespace tovek::map {

using Requirements = std::vector<std::string>;
using ModData = defs::MapContractData;  // contract identity to JSON object, by key
using EditorialSections = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

struct MapDocument {
    Requirements requirements;
    defs::Info info;
    Hydrology hydrology;
    std::optional<Placement> placement;
    std::optional<GeneratorRecipe> generator;
    std::optional<defs::Scene> scene;
    ModData mod_data;
    MapSites sites;
    EditorialSections editorial;

    friend bool operator==(const MapDocument&, const MapDocument&) = default;
};

class JsonDisposalStack;

// Frees one element of a document per call, mod data one JSON node at a
// time through the stack; true when nothing is left, the shell then being
// the caller's to drop.
bool retire_map_document_step(MapDocument& document, JsonDisposalStack& stack);

}  // namespace tovek::map
