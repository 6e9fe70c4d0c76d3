#pragma once
// How a map was produced: the generator, its revision (a number or a
// SHA-256 digest), the seed and named integer parameters, and the recipe
// text formed from them under the machine's free-memory budget.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "core/result.hpp"
#include "map/map_error.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/writer.hpp"
#include "platform/os/memory.hpp"

namespace tovek::map {

using RevisionDigest = std::array<std::uint8_t, 32>;
using GeneratorRevision = std::variant<std::uint32_t, RevisionDigest>;  // "number", "sha256"

struct GeneratorRecipe {
    std::string generator;
    GeneratorRevision revision;
    std::uint64_t seed = 0;
    std::map<std::string, std::int64_t> parameters;  // by name, in byte order
    friend bool operator==(const GeneratorRecipe&, const GeneratorRecipe&) = default;
};

struct GeneratorRecipeForm {
    using value_type = GeneratorRecipe;
    static json::JsonStatus read(json::Cursor& c, GeneratorRecipe& out);
};

void write(json::Writer& w, const GeneratorRecipe& recipe);

// "tovek-map-recipe/1", generator=, revision=number:N or sha256:<hex>,
// seed=, then param:name=value per parameter, each line ended by LF. The
// text may take at most half of the least free memory figure.
MapResult<std::string> format_generator_recipe(const GeneratorRecipe& recipe,
                                               const core::Result<os::MemoryStatus>& memory);
MapResult<std::string> format_generator_recipe(const GeneratorRecipe& recipe);

}  // namespace tovek::map
