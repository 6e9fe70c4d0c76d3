#include "map/map_document.hpp"

#include <new>

namespace tovek::map {

MapStatus TextDocumentReader::read_section(TypedSection section, std::span<const std::uint8_t> text,
                                           MapDocument& document, world::World&) const {
    auto& slot = document.typed_text[static_cast<std::size_t>(section)];
    try {
        slot.emplace(text.begin(), text.end());
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory to load this map");
    }
    return core::ok_unit;
}

const DocumentReader& text_document_reader() noexcept {
    static const TextDocumentReader reader;
    return reader;
}

bool retire_map_document_step(MapDocument& document) noexcept {
    if (!document.editorial.empty()) {
        document.editorial.erase(std::prev(document.editorial.end()));
        return false;
    }
    for (auto& slot : document.typed_text) {
        if (slot) {
            slot.reset();
            return false;
        }
    }
    return true;
}

}  // namespace tovek::map
