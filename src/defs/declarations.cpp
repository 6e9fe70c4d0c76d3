/*
 * Validates public declarations and writes their canonical text. Raw text is meant to pass
 * check_declaration_budgets before it is parsed; accept_public_declaration then validates the
 * parsed value and writes it out again to compare with that text. Validation returns the first
 * failure, and it shares its sets of capability ids and public names between the declaration and
 * its features, so a clash between two features is found too.
 */
#include "defs/declarations.hpp"

#include <set>

#include "defs/canonical.hpp"
#include "defs/content_roles.hpp"
#include "defs/identifiers.hpp"
#include "defs/presentation_validation.hpp"
#include "defs/refusal.hpp"
#include "platform/json/budget.hpp"

namespace tovek::defs {

namespace {

bool has_capability(const std::vector<Capability>& list, std::string_view id) noexcept {
    for (const auto& c : list) {
        if (c.id == id) return true;
    }
    return false;
}

// The count is tested first, which bounds the work that follows. Labels {"a", "a"} make a set of
// one against a list of two and fail. An empty list needs no lifecycle capability.
bool clock_labels_ok(const Declaration& d) {
    if (d.clock_labels.size() > kMaxClockLabels) return false;
    for (const auto& label : d.clock_labels) {
        if (label.empty() || !is_bounded_text(label, 64)) return false;
    }
    const std::set<std::string_view> distinct(d.clock_labels.begin(), d.clock_labels.end());
    if (distinct.size() != d.clock_labels.size()) return false;
    return d.clock_labels.empty() || declaration_provides(d, kPlayerLifecycleCapability);
}

// The four namespaces that must stay unique across a declaration and all
// its features.
struct PublicNames {
    // The sets are separate, so an action and an event may share an id. They hold views, so the
    // presentations must outlive them.
    std::set<std::string_view> actions, events, channels, commands;

    // Stops at the first duplicate with earlier names already inserted, so the sets are of no
    // further use after a false result.
    bool add(const Presentation& p) {
        for (const auto& a : p.actions) {
            if (!actions.insert(a.id).second) return false;
        }
        for (const auto& e : p.events) {
            if (!events.insert(e.id).second) return false;
        }
        for (const auto& c : p.channels) {
            if (!channels.insert(c.id).second) return false;
        }
        for (const auto& c : p.commands) {
            if (!commands.insert(c.name).second) return false;
        }
        return true;
    }
};

// The caller passes the same `names` for each contribution; a fresh one per call would miss
// duplicates between features.
core::Status<> check_contribution(PublicNames& names, const Presentation& presentation,
                                  const std::vector<RolePattern>& roles) {
    TOVEK_TRY_STATUS(validate_presentation(presentation));
    if (!names.add(presentation)) return refuse("duplicate public action/event/channel");
    for (const auto& p : roles) {
        if (!role_pattern_names_valid(p)) return refuse("invalid public role pattern");
    }
    return core::ok_unit;
}

}  // namespace

void write(json::Writer& w, const PublicFeature& r) {
    Fields f(w);
    f.field("id", r.id).field("provides", r.provides).field("roles", r.roles).field("presentation", r.presentation);
    f.end();
}

void write(json::Writer& w, const Declaration& r) {
    Fields f(w);
    f.field("version", r.version)
        .field("id", r.id)
        .unless_absent("client_contract", r.client_contract)
        .unless_empty("clock_labels", r.clock_labels)
        .field("provides", r.provides)
        .field("features", r.features)
        .field("roles", r.roles)
        .field("presentation", r.presentation);
    f.end();
}

bool declaration_provides(const Declaration& d, std::string_view capability) noexcept {
    if (has_capability(d.provides, capability)) return true;
    for (const auto& feature : d.features) {
        if (has_capability(feature.provides, capability)) return true;
    }
    return false;
}

core::Status<> check_declaration_budgets(std::string_view bytes) {
    auto budgets = json::check_document_budgets(bytes, kDeclarationByteBudget, kDeclarationNestingBudget);
    if (!budgets.ok()) return core::fail(budgets.error().to_core_error());
    return core::ok_unit;
}

core::Status<> validate_public_declaration(const Declaration& d) {
    if (!clock_labels_ok(d)) return refuse("invalid public lifecycle clock labels");
    // Capabilities come either directly or through features: a declaration with any feature must
    // leave its own `provides` empty.
    if (d.version != 1 || !is_valid_versioned_identity(d.id) ||
        (d.client_contract && !is_valid_versioned_identity(*d.client_contract)) ||
        (!d.features.empty() && !d.provides.empty())) {
        return refuse("invalid public declaration identity/version/size");
    }
    {
        std::set<std::string_view> ids;
        for (const auto& feature : d.features) {
            if (!is_valid_content_id(feature.id) || !ids.insert(feature.id).second) return refuse("invalid public feature");
        }
    }
    {
        // One set spans all the lists, so the same capability id in two features is refused.
        // Feature ids have their own set above and may equal a capability id.
        std::set<std::string_view> ids;
        const auto visit = [&ids](const std::vector<Capability>& list) -> core::Status<> {
            for (const auto& c : list) {
                TOVEK_TRY_STATUS(check_capability_policy(c));
                if (!is_valid_content_id(c.id) || !ids.insert(c.id).second) return refuse("invalid public provider");
            }
            return core::ok_unit;
        };
        TOVEK_TRY_STATUS(visit(d.provides));
        for (const auto& feature : d.features) TOVEK_TRY_STATUS(visit(feature.provides));
    }
    PublicNames names;
    TOVEK_TRY_STATUS(check_contribution(names, d.presentation, d.roles));
    for (const auto& feature : d.features) TOVEK_TRY_STATUS(check_contribution(names, feature.presentation, feature.roles));
    return core::ok_unit;
}

std::string serialize_public_declaration(const Declaration& declaration) { return canonical_json_text(declaration); }

json::JsonStatus serialize_public_declaration(const Declaration& declaration, json::Sink& sink) {
    return serialize_canonical(declaration, sink);
}

core::Result<Declaration> accept_public_declaration(Declaration declaration, std::string_view bytes) {
    // Validation runs first, so an invalid declaration reports its own reason rather than a text
    // mismatch.
    TOVEK_TRY_STATUS(validate_public_declaration(declaration));
    // Comparing whole texts refuses differences that parsing would lose. An extra space after a
    // comma gives an equal declaration but other bytes.
    if (serialize_public_declaration(declaration) != bytes)
        return core::fail(core::invalid_data("noncanonical public declaration"));
    return declaration;
}

}  // namespace tovek::defs
