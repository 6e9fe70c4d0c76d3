// Arbitrary text as each typed section of a map document: the first byte
// picks the section, the rest is its text. Nothing may crash, and a section
// the check accepts must be exactly what its value writes back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/assert.hpp"
#include "map/typed_sections.hpp"

using namespace tovek;

namespace {

template <class T>
void check(std::span<const std::uint8_t> text) {
    auto value = map::check_typed_map_section<T>(text);
    if (!value) return;
    auto written = map::write_typed_map_section(*value, text.size());
    TOVEK_ASSERT(written.ok(), "an accepted section writes back");
    TOVEK_ASSERT(*written == std::string(reinterpret_cast<const char*>(text.data()), text.size()),
                 "an accepted section is its own canonical text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> text(data + 1, size - 1);
    switch (data[0] % 9) {
        case 0: check<defs::Info>(text); break;
        case 1: check<defs::Scene>(text); break;
        case 2: check<map::Placement>(text); break;
        case 3: check<map::MapSites>(text); break;
        case 4: check<map::Hydrology>(text); break;
        case 5: check<map::MaterialList>(text); break;
        case 6: check<map::GeneratorRecipe>(text); break;
        case 7: check<map::Requirements>(text); break;
        case 8: check<map::ModData>(text); break;
    }
    return 0;
}
