/*
 * Admits an outside JSON document in two steps: check_document_budgets looks at the raw text, and
 * only if it passes is the text parsed into its record. An error from either step is turned into a
 * core error, so callers see one error type. The functions at the end go the other way and give
 * the text of a record or of a role key.
 */
#include "defs/json/bounded_json.hpp"

#include "defs/json/client_metadata_json.hpp"
#include "defs/json/declaration_json.hpp"
#include "defs/json/mod_metadata_json.hpp"
#include "defs/mod_identity.hpp"
#include "platform/json/budget.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

template <class Form>
core::Result<typename Form::value_type> read_bounded(std::string_view text, std::uint64_t budget,
                                                    json::BufferCharge* charge = nullptr) {
    auto budgets = json::check_document_budgets(text, budget);
    if (!budgets.ok()) return core::fail(budgets.error().to_core_error());
    // Parsing comes after the check, so a text that is too long or too deeply nested builds
    // nothing.
    auto read = json::read_document<Form>(text, charge);
    if (!read.ok()) return core::fail(read.error().to_core_error());
    return std::move(read).value();
}

// A public declaration document counts, in a short array form of its
// presentation records, the elements held; the declaration and its features
// keep the missing key's position. The manifest reads declarations too, and
// counts positions throughout.
struct PublicDeclarationForm {
    using value_type = Declaration;
    // The setting lives on the cursor and outlasts this call, so the caller's value is saved and
    // put back even when the read fails: the status waits in `read` until after the restore.
    static json::JsonStatus read(json::Cursor& c, Declaration& out) {
        const bool outer = c.counts_elements_held();
        c.set_counts_elements_held(true);
        auto read = DeclarationForm::read(c, out);
        c.set_counts_elements_held(outer);
        return read;
    }
    // A buffered value comes without a cursor, so there is no counting switch to set on this path.
    static json::JsonStatus read(json::BufferedRef v, Declaration& out) { return DeclarationForm::read(v, out); }
};

}  // namespace

core::Result<ClientMetadata> read_bounded_client_metadata(std::string_view text, std::uint64_t budget,
                                                          json::BufferCharge* charge) {
    return read_bounded<ClientMetadataForm>(text, budget, charge);
}

core::Result<ModMetadata> read_bounded_mod_metadata(std::string_view text, std::uint64_t budget,
                                                    json::BufferCharge* charge) {
    // The same steps as read_bounded, written out because the reader here is a function and not a
    // form that read_document could take.
    auto budgets = json::check_document_budgets(text, budget);
    if (!budgets.ok()) return core::fail(budgets.error().to_core_error());
    auto read = deserialize_mod_metadata_json(text, charge);
    if (!read.ok()) return core::fail(read.error().to_core_error());
    return std::move(read).value();
}

core::Result<Declaration> read_bounded_declaration(std::string_view text, std::uint64_t budget,
                                                   json::BufferCharge* charge) {
    return read_bounded<PublicDeclarationForm>(text, budget, charge);
}

std::string mod_metadata_json_text(const ModMetadata& metadata) { return write_mod_metadata_json(metadata); }
std::string client_metadata_json_text(const ClientMetadata& metadata) { return canonical_json_text(metadata); }

std::string asset_role_key_json(std::string_view role, AssetKind kind) {
    std::string out;
    out.reserve(128);
    // The sink writes into `out`, which therefore has to outlive it and is returned only after the
    // key is written.
    json::Sink sink = json::Sink::into(out);
    json::Writer w(sink);
    write_asset_role_key(w, role, kind);
    return out;
}

}  // namespace tovek::defs
