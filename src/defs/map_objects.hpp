#pragma once
// Things a map author places: control points, map supplies, the resource
// bank and damageable targets.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "defs/values.hpp"
#include "world/position.hpp"

namespace tovek::defs {

struct RelativeSite {
    Pair fraction{};
    friend bool operator==(const RelativeSite&, const RelativeSite&) = default;
};
struct CellSite {
    std::array<std::int64_t, 2> cell{};  // signed
    friend bool operator==(const CellSite&, const CellSite&) = default;
};
// Tagged by "kind": "relative" or "cell", in this variant order.
using ControlPointSite = std::variant<RelativeSite, CellSite>;

struct ControlPointDef {
    std::string id;
    std::string label;
    ControlPointSite site;
    float search_radius = 0;
    float radius = 0;
    float height = 0;
    std::vector<std::string> links;
    // Identity, site, radii and links (none to itself, none repeated).
    bool is_valid() const noexcept;
    friend bool operator==(const ControlPointDef&, const ControlPointDef&) = default;
};

// Tagged by "kind"; one quantity each, 8 bits wide for blocks.
struct HealthPayload {
    std::uint16_t amount = 0;
    friend bool operator==(const HealthPayload&, const HealthPayload&) = default;
};
struct AmmoPayload {
    std::uint16_t rounds = 0;
    friend bool operator==(const AmmoPayload&, const AmmoPayload&) = default;
};
struct BlocksPayload {
    std::uint8_t amount = 0;
    friend bool operator==(const BlocksPayload&, const BlocksPayload&) = default;
};
struct ResourcePayload {
    std::uint16_t amount = 0;
    friend bool operator==(const ResourcePayload&, const ResourcePayload&) = default;
};
using MapSupplyPayload = std::variant<HealthPayload, AmmoPayload, BlocksPayload, ResourcePayload>;

struct MapSupplyDef {
    std::string id;
    std::string label;
    world::EncodedPosition position;
    std::string model;
    float collection_radius = 0;
    MapSupplyPayload payload;
    std::uint32_t replenish_ticks = 0;
    bool is_valid() const noexcept;
    friend bool operator==(const MapSupplyDef&, const MapSupplyDef&) = default;
};

struct ResourceBankDef {
    std::string id;
    std::string label;
    std::uint32_t capacity = 0;
    float deposit_radius = 0;
    bool is_valid() const noexcept;
    friend bool operator==(const ResourceBankDef&, const ResourceBankDef&) = default;
};

struct DamageableTargetDef {
    std::string id;
    std::string label;
    world::EncodedPosition position;
    std::string team;
    std::string model;
    std::uint32_t max_health = 0;
    bool is_valid() const noexcept;
    friend bool operator==(const DamageableTargetDef&, const DamageableTargetDef&) = default;
};

// Canonical writers.
void write(json::Writer& w, const ControlPointSite& r);
void write(json::Writer& w, const MapSupplyPayload& r);
// Definition payloads: their fields after the "kind" tag.
void write_fields(Fields& f, const ControlPointDef& r);
void write_fields(Fields& f, const MapSupplyDef& r);
void write_fields(Fields& f, const ResourceBankDef& r);
void write_fields(Fields& f, const DamageableTargetDef& r);

}  // namespace tovek::defs
