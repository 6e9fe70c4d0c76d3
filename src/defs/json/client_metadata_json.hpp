#pragma once
// Reading a client mod's declaration, its configuration entries and the
// component a session manifest lists for it. Only value kinds and ranges
// are tested here; the mod checks judge the values afterwards.

#include <string_view>

#include "defs/client_metadata.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct PanelSlotForm {
    using value_type = PanelSlot;
    static json::JsonStatus read(json::Cursor& c, PanelSlot& out);
    static json::JsonStatus read(json::BufferedRef v, PanelSlot& out);
};
struct ConfigForm {
    using value_type = Config;
    static json::JsonStatus read(json::Cursor& c, Config& out);
    static json::JsonStatus read(json::BufferedRef v, Config& out);
};
struct ClientMetadataForm {
    using value_type = ClientMetadata;
    static json::JsonStatus read(json::Cursor& c, ClientMetadata& out);
    static json::JsonStatus read(json::BufferedRef v, ClientMetadata& out);
};
struct ComponentForm {
    using value_type = Component;
    static json::JsonStatus read(json::Cursor& c, Component& out);
    static json::JsonStatus read(json::BufferedRef v, Component& out);
};

// Whole documents holding one record (no budgets, no validation).
json::JsonResult<ClientMetadata> read_client_metadata_json(std::string_view text);
json::JsonResult<Component> read_component_json(std::string_view text);

}  // namespace tovek::defs
