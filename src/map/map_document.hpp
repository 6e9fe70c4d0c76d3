#pragma once
// The document of a map: its typed sections and its editorial sections
// (opaque bytes kept under their names), and the seam through which the
// typed JSON sections are read, installed and validated.
//
// The typed sections' records are read by a DocumentReader; until a reader
// keeps a record of its own, the document holds each typed section's
// decoded text, so nothing the container carried is lost.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "map/container.hpp"
#include "map/map_error.hpp"
#include "world/world.hpp"

namespace tovek::map {

struct MapDocument {
    // The decoded text of every typed section met, by section.
    std::array<std::optional<std::vector<std::uint8_t>>, 9> typed_text;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> editorial;

    const std::optional<std::vector<std::uint8_t>>& typed(TypedSection s) const noexcept {
        return typed_text[static_cast<std::size_t>(s)];
    }
};

// Reads and checks the typed JSON sections of a document.
class DocumentReader {
public:
    virtual ~DocumentReader() = default;
    // Reads one typed section into the document; the materials section also
    // installs its list into the world. The message is passed on unchanged.
    virtual MapStatus read_section(TypedSection section, std::span<const std::uint8_t> text, MapDocument& document,
                                   world::World& world) const = 0;
    // Whole-document validation against the world's bounds.
    virtual bool validate_document(const MapDocument& document, const world::World& world) const = 0;
    // Whether every hydrology soil names a material of the world.
    virtual bool soils_known(const MapDocument& document, const world::World& world) const = 0;
};

// Keeps each typed section's text and checks nothing: the reader of
// containers whose documents another layer reads.
class TextDocumentReader final : public DocumentReader {
public:
    MapStatus read_section(TypedSection section, std::span<const std::uint8_t> text, MapDocument& document,
                           world::World& world) const override;
    bool validate_document(const MapDocument&, const world::World&) const override { return true; }
    bool soils_known(const MapDocument&, const world::World&) const override { return true; }
};

// The text reader, shared.
const DocumentReader& text_document_reader() noexcept;

// Frees a document one entry per call; true once nothing is left.
bool retire_map_document_step(MapDocument& document) noexcept;

}  // namespace tovek::map
