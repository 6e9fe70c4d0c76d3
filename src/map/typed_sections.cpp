/*
 * Checks, writes and reads the typed JSON sections through one pair of templates. Codec<T> ties a
 * section type to its reading form and its writer. The check parses the text, writes the value
 * again and compares the two, and the exporter passes its own output through that same check.
 * read_typed_section picks the type from the section tag and stores the value in the document, or
 * in the world for materials.
 */
#include "map/typed_sections.hpp"

#include <new>
#include <optional>

#include "defs/json/scene_json.hpp"
#include "platform/json/budget.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::map {

namespace {

namespace form = json::form;

// The deepest nesting a section may have; it is tested before any form reads the text.
constexpr std::uint32_t kSectionNesting = 48;

// Views the bytes without copying, so the result is valid only as long as the section's buffer.
std::string_view as_text(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The primary template has no definition, so a type without a specialisation below fails to
// compile.
template <class T>
struct Codec;

template <>
struct Codec<defs::Info> {
    using Form = defs::InfoForm;
    static void write(json::Writer& w, const defs::Info& v) { defs::write_declared(w, v); }
};
template <>
struct Codec<defs::Scene> {
    using Form = defs::SceneForm;
    static void write(json::Writer& w, const defs::Scene& v) { defs::write(w, v); }
};
template <>
struct Codec<Placement> {
    using Form = PlacementForm;
    static void write(json::Writer& w, const Placement& v) { write_placement(w, v); }
};
template <>
struct Codec<MapSites> {
    using Form = MapSitesForm;
    static void write(json::Writer& w, const MapSites& v) { write_map_sites(w, v); }
};
template <>
struct Codec<Hydrology> {
    using Form = HydrologyForm;
    // The qualifier is needed: inside this struct a plain write(w, v) would find the member itself
    // and recurse without end. The same holds for the two codecs that follow.
    static void write(json::Writer& w, const Hydrology& v) { map::write(w, v); }
};
template <>
struct Codec<MaterialList> {
    using Form = MaterialListForm;
    static void write(json::Writer& w, const MaterialList& v) { map::write(w, v); }
};
template <>
struct Codec<GeneratorRecipe> {
    using Form = GeneratorRecipeForm;
    static void write(json::Writer& w, const GeneratorRecipe& v) { map::write(w, v); }
};
template <>
struct Codec<Requirements> {
    using Form = form::List<form::Str>;
    static void write(json::Writer& w, const Requirements& v) {
        w.begin_array();
        for (const auto& r : v) w.string(r);
        w.end_array();
    }
};
template <>
struct Codec<ModData> {
    using Form = form::Map<form::Json>;
    static void write(json::Writer& w, const ModData& v) {
        w.begin_object();
        for (const auto& [key, value] : v) {
            w.key(key);
            json::write_json_value(w, value);
        }
        w.end_object();
    }
};

// Writes into `out` under the cap; false when the sink refused.
template <class T>
bool write_capped(const T& value, std::size_t cap, std::string& out) {
    // The cap bounds the text while it grows. No call on the writer is checked, so the sink's
    // state after the last one is the sole sign that the text is incomplete.
    json::Sink sink = json::Sink::into(out, cap);
    json::Writer w(sink);
    Codec<T>::write(w, value);
    return !sink.refused();
}

// The slot is assigned only after the check has passed, so a refused section leaves the earlier
// value in place.
template <class T>
MapStatus read_into(std::span<const std::uint8_t> text, T& slot) {
    auto value = check_typed_map_section<T>(text);
    if (!value) return core::fail(value.error());
    slot = std::move(*value);
    return core::ok_unit;
}

// Chosen for slots the document holds as optional. T is deduced as the inner type, which has a
// Codec, where the optional itself has none.
template <class T>
MapStatus read_into(std::span<const std::uint8_t> text, std::optional<T>& slot) {
    auto value = check_typed_map_section<T>(text);
    if (!value) return core::fail(value.error());
    slot = std::move(*value);
    return core::ok_unit;
}

// The section's value read from the whole text within the nesting limit;
// none on any failure, which the check reports as one text.
template <class T>
std::optional<T> parse_map_section_json(std::string_view text) {
    // The first limit is the largest possible value, so of the two limits only the nesting depth
    // restricts anything.
    if (!json::check_document_budgets(text, UINT64_MAX, kSectionNesting).ok()) return std::nullopt;
    auto value = json::read_document<typename Codec<T>::Form>(text);
    if (!value.ok()) return std::nullopt;
    return std::move(value).value();
}

}  // namespace

template <class T>
MapResult<T> check_typed_map_section(std::span<const std::uint8_t> bytes) {
    const std::string_view text = as_text(bytes);
    try {
        auto value = parse_map_section_json<T>(text);
        if (!value) return map_fail(kInvalidTypedSection);
        std::string out;
        // The input's own length is the cap, since a canonical text cannot be longer than the text
        // it must equal. A placement section of just {} parses, but its rewrite holds both keys,
        // passes 2 bytes and gives kSectionWriteFailed. One with an extra space fits under the
        // cap, differs, and gives kNoncanonicalSection.
        if (!write_capped(*value, text.size(), out)) return map_fail(kSectionWriteFailed);
        if (out != text) return map_fail(kNoncanonicalSection);
        return std::move(*value);
    } catch (const std::bad_alloc&) {
        return map_fail(kSectionWriteFailed);
    }
}

template <class T>
MapResult<std::string> write_typed_map_section(const T& value, std::uint64_t limit) {
    try {
        std::string out;
        // Where size_t is narrower than 64 bits, a plain cast would drop the high bits: with 32
        // bits a limit of 2^32 would become 0.
        const std::size_t cap = limit > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(limit);
        if (!write_capped(value, cap, out)) return map_fail(kSectionWriteFailed);
        // What the reader would refuse is never written.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
        if (!check_typed_map_section<T>(bytes)) return map_fail(kSectionWriteFailed);
        return out;
    } catch (const std::bad_alloc&) {
        return map_fail(kSectionWriteFailed);
    }
}

// The templates are defined in a source file, so callers elsewhere link against these
// instantiations. A new section type needs a line here as well as a Codec.
#define TOVEK_TYPED_SECTION(T)                                                                   \
    template MapResult<T> check_typed_map_section<T>(std::span<const std::uint8_t> text); \
    template MapResult<std::string> write_typed_map_section<T>(const T& value, std::uint64_t limit);
TOVEK_TYPED_SECTION(defs::Info)
TOVEK_TYPED_SECTION(defs::Scene)
TOVEK_TYPED_SECTION(Placement)
TOVEK_TYPED_SECTION(MapSites)
TOVEK_TYPED_SECTION(Hydrology)
TOVEK_TYPED_SECTION(MaterialList)
TOVEK_TYPED_SECTION(GeneratorRecipe)
TOVEK_TYPED_SECTION(Requirements)
TOVEK_TYPED_SECTION(ModData)
#undef TOVEK_TYPED_SECTION

MapStatus read_typed_section(TypedSection section, std::span<const std::uint8_t> text, MapDocument& d,
                             world::World& world) {
    switch (section) {
        case TypedSection::Info: return read_into(text, d.info);
        case TypedSection::Scene: return read_into(text, d.scene);
        case TypedSection::Placement: return read_into(text, d.placement);
        case TypedSection::Sites: return read_into(text, d.sites);
        case TypedSection::Hydrology: return read_into(text, d.hydrology);
        case TypedSection::Generator: return read_into(text, d.generator);
        case TypedSection::Requirements: return read_into(text, d.requirements);
        case TypedSection::ModData: return read_into(text, d.mod_data);
        // Materials are stored through the world, not in a document slot. The world can still
        // refuse a list whose JSON was canonical, which is why this case has its own message.
        case TypedSection::Materials: {
            auto list = check_typed_map_section<MaterialList>(text);
            if (!list) return core::fail(list.error());
            if (!world.set_materials(std::move(*list))) return map_fail("invalid material definitions or water volumes");
            return core::ok_unit;
        }
    }
    // Reached when the tag matches no case, for example an integer cast to the enum.
    return map_fail(kInvalidTypedSection);
}

}  // namespace tovek::map
