#include "defs/map_contracts.hpp"

#include <string_view>
#include <unordered_set>

#include "defs/identifiers.hpp"

namespace tovek::defs {

namespace {

constexpr std::string_view kInvalid = "invalid map contracts/requirements or byte budget";

core::Status<> refuse() { return core::fail(core::invalid_data(std::string(kInvalid))); }

}  // namespace

core::Status<> validate_map_contracts(const MapContractData& contracts, std::span<const std::string> requirements) {
    for (const auto& [identity, value] : contracts) {
        if (!is_valid_versioned_identity(identity) || value.kind() != json::JsonValue::Kind::Object) return refuse();
    }
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : requirements) {
        if (!is_valid_content_id(name) || !seen.insert(name).second) return refuse();
    }
    // Only the length matters: count the compact text instead of holding
    // up to 192 MiB of it. The sink refuses once one byte past the budget
    // is written, which is the same verdict as measuring the whole text.
    json::Sink sink = json::Sink::counting(kMapContractByteBudget);
    json::Writer w(sink);
    w.begin_object();
    for (const auto& [identity, value] : contracts) {
        w.key(identity);
        json::write_json_value(w, value);
        if (sink.refused()) break;
    }
    w.end_object();
    if (sink.refused()) return refuse();
    return core::ok_unit;
}

}  // namespace tovek::defs
