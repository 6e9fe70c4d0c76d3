#include "assets/manifest/manifest_admission.hpp"

#include "assets/manifest/composition_check.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "defs/json/ledger_charge.hpp"
#include "defs/json/session_manifest_json.hpp"
#include "platform/json/budget.hpp"
#include "platform/json/writer.hpp"

namespace tovek::assets {

core::Result<AdmittedManifest, std::string> admit_json_document(std::span<const std::uint8_t> document,
                                                                std::uint64_t byte_budget,
                                                                world::LoadingLedger& ledger) {
    const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
    if (auto budgets = json::check_document_budgets(text, byte_budget); !budgets.ok()) {
        return core::fail(budgets.error().message());
    }
    defs::LedgerCharge charge(ledger);
    auto read = defs::read_session_manifest(text, &charge);
    if (!read.ok()) return core::fail(read.error().to_string());
    return AdmittedManifest{std::move(read).value(), std::move(charge).take()};
}

core::Result<AdmittedManifest> parse_session_manifest(std::span<const std::uint8_t> document,
                                                      world::LoadingLedger& ledger) {
    auto admitted = admit_json_document(document, kManifestByteBudget, ledger);
    if (!admitted.ok()) return core::fail(core::invalid_data(std::move(admitted).error()));
    // The canonical text is written once, compared with the document as it
    // is written (never built), and capped at the document's length
    // (anything longer is not the document); its length serves the
    // composition check, whose message still comes first.
    const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
    json::Sink canonical = json::Sink::comparing(text);
    (void)defs::write_session_manifest(admitted->manifest, canonical);
    // The composition check builds tables as long as the document's lists
    // (the clients' ordering among them): reserved before they are built.
    auto coherent = validate_composition(admitted->manifest, ledger,
                                         canonical.refused() ? std::nullopt : std::optional(canonical.size()));
    if (!coherent.ok()) return core::fail(std::move(coherent).error());
    // A number that is not finite writes as null, so such a value is refused
    // here like any other difference.
    if (!canonical.matches()) return core::fail(core::invalid_data(std::string(kNoncanonicalManifest)));
    return std::move(admitted).value();
}

}  // namespace tovek::assets
