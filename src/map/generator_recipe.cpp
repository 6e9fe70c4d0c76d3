/*
 * Carries a generator recipe in two forms: a JSON record, read through the descriptor tables and
 * written by hand, and a plain text of one line per value. The tables and the writer share no key
 * list, so a key changed in one must be changed in the other. Identifier rules are applied when
 * the text is formatted, not by the JSON writer.
 */
#include "map/generator_recipe.hpp"

#include <charconv>
#include <new>

#include "map/loading_allowance.hpp"
#include "platform/crypto/hash_hex.hpp"
#include "platform/json/kit/adjacent.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::map {

namespace {

using json::field;
using json::FieldDesc;
namespace form = json::form;

// The numbers 0 and 1 select the alternative of GeneratorRevision, so the rows depend on its
// order. A numbered revision looks like {"kind":"number","value":7}.
constexpr json::AdjacentVariantDesc kRevisionVariants[] = {
    {"number", &json::adjacent_text<GeneratorRevision, 0, form::U32>,
     &json::adjacent_buffered<GeneratorRevision, 0, form::U32>},
    {"sha256", &json::adjacent_text<GeneratorRevision, 1, form::Fixed<form::U8, 32>>,
     &json::adjacent_buffered<GeneratorRevision, 1, form::Fixed<form::U8, 32>>},
};
constexpr json::AdjacentOf<GeneratorRevision> kRevision{{"GeneratorRevision", "kind", "value", kRevisionVariants, true}};

constexpr FieldDesc kRecipeFields[] = {
    field<&GeneratorRecipe::generator, form::Str>("generator"),
    field<&GeneratorRecipe::revision, form::Adjacent<&kRevision>>("revision"),
    field<&GeneratorRecipe::seed, form::U64>("seed"),
    field<&GeneratorRecipe::parameters, form::Map<form::I64>>("parameters"),
};
constexpr json::RecordOf<GeneratorRecipe> kRecipe{{"GeneratorRecipe", {}, kRecipeFields}};

// The allowed bytes leave out '=' and the line break, so a name cannot blur the lines of the text
// form.
bool is_recipe_identifier(std::string_view id) noexcept {
    if (id.empty() || id.size() > 64) return false;
    for (char ch : id) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_';
        if (!ok) return false;
    }
    return true;
}

template <class T>
void append_decimal(std::string& out, T v) {
    // Both the largest unsigned 64-bit value and the smallest signed one take 20 characters, so
    // the conversion fits and its error code needs no test.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

}  // namespace

json::JsonStatus GeneratorRecipeForm::read(json::Cursor& c, GeneratorRecipe& out) {
    return json::read_record(c, kRecipe, &out);
}

void write(json::Writer& w, const GeneratorRecipe& r) {
    w.begin_object();
    w.key("generator");
    w.string(r.generator);
    w.key("revision");
    w.begin_object();
    w.key("kind");
    if (const auto* number = std::get_if<std::uint32_t>(&r.revision)) {
        w.string("number");
        w.key("value");
        w.u64(*number);
    } else {
        w.string("sha256");
        w.key("value");
        w.begin_array();
        // The digest is written as an array of byte values here, whereas the text form uses hex.
        for (std::uint8_t b : std::get<RevisionDigest>(r.revision)) w.u64(b);
        w.end_array();
    }
    w.end_object();
    w.key("seed");
    w.u64(r.seed);
    w.key("parameters");
    w.begin_object();
    for (const auto& [name, value] : r.parameters) {
        w.key(name);
        w.i64(value);
    }
    w.end_object();
    w.end_object();
}

MapResult<std::string> format_generator_recipe(const GeneratorRecipe& recipe,
                                               const core::Result<os::MemoryStatus>& memory) {
    // Without a memory reading there is no budget to hold the text to, so the recipe is refused.
    if (!memory) return map_fail("cannot determine generator recipe memory budget");
    const std::uint64_t budget = map_loading_budget(*memory);
    bool names_ok = is_recipe_identifier(recipe.generator);
    for (const auto& entry : recipe.parameters) names_ok = names_ok && is_recipe_identifier(entry.first);
    // Must precede the building of the text: the size sums and the line layout below rely on names
    // being short and plain.
    if (!names_ok) return map_fail("invalid generator identifier/parameters");
    try {
        std::string text = "tovek-map-recipe/1\ngenerator=";
        text += recipe.generator;
        text += "\nrevision=";
        if (const auto* number = std::get_if<std::uint32_t>(&recipe.revision)) {
            text += "number:";
            append_decimal(text, *number);
        } else {
            text += "sha256:";
            text += crypto::hash_hex(std::get<RevisionDigest>(recipe.revision));
        }
        text += "\nseed=";
        append_decimal(text, recipe.seed);
        text += '\n';
        // The head can be measured after it is built because it stays short: a name of at most 64
        // bytes, one revision and one seed.
        if (text.size() > budget) return map_fail("not enough memory for generator recipe");
        for (const auto& [name, value] : recipe.parameters) {
            // Names are at most 64 bytes, so the sum cannot overflow.
            const std::uint64_t room = text.size() + name.size() + 32;
            if (room > budget) return map_fail("not enough memory for generator recipe");
            // Reserving after the budget test means the appends for this line need no further
            // allocation.
            text.reserve(room);
            text += "param:";
            text += name;
            text += '=';
            append_decimal(text, value);
            text += '\n';
        }
        return text;
    } catch (const std::bad_alloc&) {
        // A failed allocation gives the same message as an exceeded budget, so callers see one
        // kind of shortage.
        return map_fail("not enough memory for generator recipe");
    }
}

MapResult<std::string> format_generator_recipe(const GeneratorRecipe& recipe) {
    // Takes the memory reading at the moment of the call, so the same recipe can pass once and be
    // refused later; the other overload depends only on its arguments.
    return format_generator_recipe(recipe, os::memory_status());
}

}  // namespace tovek::map
