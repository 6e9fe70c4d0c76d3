#pragma once
// Reading a server mod's metadata and the records nested in it. Only value
// kinds and integer widths are tested here; the server-mod checks judge
// the values afterwards.

#include <string_view>

#include "defs/mod_metadata.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct ConstraintForm {
    using value_type = Constraint;
    static json::JsonStatus read(json::Cursor& c, Constraint& out);
    static json::JsonStatus read(json::BufferedRef v, Constraint& out);
};
struct AssetForm {
    using value_type = Asset;
    static json::JsonStatus read(json::Cursor& c, Asset& out);
    static json::JsonStatus read(json::BufferedRef v, Asset& out);
};
struct MapRequirementsForm {
    using value_type = MapRequirements;
    static json::JsonStatus read(json::Cursor& c, MapRequirements& out);
    static json::JsonStatus read(json::BufferedRef v, MapRequirements& out);
};
struct ModFeatureForm {
    using value_type = ModFeature;
    static json::JsonStatus read(json::Cursor& c, ModFeature& out);
    static json::JsonStatus read(json::BufferedRef v, ModFeature& out);
};
struct ModMetadataForm {
    using value_type = ModMetadata;
    static json::JsonStatus read(json::Cursor& c, ModMetadata& out);
    static json::JsonStatus read(json::BufferedRef v, ModMetadata& out);
};

// Whole documents holding one record (no budgets, no validation). The
// metadata reader reserves its parsed form from `charge` as it is built,
// when given.
json::JsonResult<ModMetadata> deserialize_mod_metadata_json(std::string_view text,
                                                            json::BufferCharge* charge = nullptr);
json::JsonResult<ModFeature> read_mod_feature_json(std::string_view text);
json::JsonResult<Constraint> read_constraint_json(std::string_view text);
json::JsonResult<Asset> read_asset_json(std::string_view text);
json::JsonResult<MapRequirements> read_map_requirements_json(std::string_view text);

}  // namespace tovek::defs
