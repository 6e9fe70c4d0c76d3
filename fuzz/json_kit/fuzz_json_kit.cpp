// Arbitrary bytes into a buffered value, and through one nested record
// table on the text path and on the buffered path. Every failure of a whole
// document must carry a position, and every reader must give back the
// nesting levels it took.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/kit/forms.hpp"

namespace {

using namespace tovek::json;

// How many more containers the cursor would open before "recursion limit
// exceeded": 127 on a cursor that holds no level. Probed on a copy.
int levels_left(Cursor c) {
    int n = 0;
    while (c.enter_container().ok()) ++n;
    return n;
}

struct Part {
    std::string id;
    std::array<float, 3> offset{};
    std::optional<std::uint16_t> count;
    friend bool operator==(const Part&, const Part&) = default;
};
inline constexpr FieldDesc kPartFields[] = {
    field<&Part::id, form::Str>("id"),
    field<&Part::offset, form::Fixed<form::F32, 3>>("offset", Presence::Default),
    field<&Part::count, form::Opt<form::U16>>("count", Presence::Optional),
};
inline constexpr RecordOf<Part> kPart{{"Part", {}, kPartFields}};

enum class Mode : std::uint8_t { Hold, Toggle, Pulse };
inline constexpr std::array<std::string_view, 3> kModeNames{"hold", "toggle", "pulse"};

using Setting = std::variant<std::int64_t, double, std::vector<std::string>, JsonValue>;
inline constexpr ShapeReader kSettingShapes[] = {
    &untagged_shape<Setting, 0, form::I64>,
    &untagged_shape<Setting, 1, form::F64>,
    &untagged_shape<Setting, 2, form::List<form::Str>>,
    &untagged_shape<Setting, 3, form::Json>,
};
inline constexpr UntaggedOf<Setting> kSetting{{"Setting", kSettingShapes}};

struct Gadget {
    std::string id;
    Mode mode = Mode::Hold;
    std::vector<Part> parts;
    std::map<std::string, Setting> settings;
    std::int64_t weight = 0;
    friend bool operator==(const Gadget&, const Gadget&) = default;
};
struct Marker {
    std::string label;
    friend bool operator==(const Marker&, const Marker&) = default;
};
using Thing = std::variant<Gadget, Marker>;

inline constexpr FieldDesc kGadgetFields[] = {
    field<&Gadget::id, form::Str>("id"),
    field<&Gadget::mode, form::Enum<Mode, &kModeNames>>("mode", Presence::Default),
    field<&Gadget::parts, form::List<form::Rec<&kPart>>>("parts", Presence::Default),
    field<&Gadget::settings, form::Map<form::Untagged<&kSetting>>>("settings", Presence::Default),
    field<&Gadget::weight, form::I64>("weight", Presence::OptionalExcused),
};
inline constexpr RecordOf<Gadget> kGadget{
    {"Gadget", {}, kGadgetFields, RecordOptions{UnknownKeys::Refuse, LengthCount::ElementsHeld}}};
inline constexpr FieldDesc kMarkerFields[] = {field<&Marker::label, form::Str>("label")};
inline constexpr RecordOf<Marker> kMarker{{"Marker", "Thing", kMarkerFields}};
inline constexpr VariantDesc kThingVariants[] = {
    {"gadget", &variant_record<Thing, 0, &kGadget>},
    {"marker", &variant_record<Thing, 1, &kMarker>},
};
inline constexpr TaggedOf<Thing> kThing{{"Thing", "kind", kThingVariants}};

struct Document {
    std::vector<Thing> things;
    std::vector<Gadget> gadgets;
    friend bool operator==(const Document&, const Document&) = default;
};
inline constexpr FieldDesc kDocumentFields[] = {
    field<&Document::things, form::List<form::Tagged<&kThing>>>("things", Presence::Default),
    field<&Document::gadgets, form::List<form::Rec<&kGadget>>>("gadgets", Presence::Default),
};
inline constexpr RecordOf<Document> kDocument{{"Document", {}, kDocumentFields}};
using DocumentForm = form::Rec<&kDocument>;

void check(bool ok) {
    if (!ok) std::abort();
}

// A ledger that refuses every reservation: buffering stops at its first
// node, wherever that lies.
class RefusingLedger final : public BufferCharge {
public:
    JsonStatus reserve(std::size_t) override {
        ++refusals;
        return tovek::core::fail(custom_error("loading memory budget exceeded"));
    }
    void release(std::size_t) noexcept override { std::abort(); }
    int refusals = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto buffered = buffer_document(text);
    if (!buffered.ok()) check(buffered.error().has_position());
    std::optional<Document> from_buffer;
    if (buffered.ok()) {
        auto r = read_buffered<DocumentForm>(buffered->root());
        if (r.ok()) from_buffer = std::move(*r);
        (void)to_json_value(buffered->root());
    }

    Cursor c(text);
    Document doc;
    (void)DocumentForm::read(c, doc);
    check(levels_left(c) == 127);

    // A refused memory charge ends the read like any error: the levels are
    // given back and nothing stays reserved.
    RefusingLedger refusing;
    Cursor charged(text);
    charged.set_charge(&refusing);
    Document refused_doc;
    auto refused = DocumentForm::read(charged, refused_doc);
    check(levels_left(charged) == 127);
    if (refusing.refusals > 0) check(!refused.ok());

    // The buffered path accepts everything the text path accepts (and a
    // little more: numeric tags, {} in name objects, float32 infinities),
    // with the same values.
    auto whole = read_document<DocumentForm>(text);
    if (!whole.ok()) {
        check(whole.error().has_position());
    } else {
        check(from_buffer.has_value() && *from_buffer == *whole);
    }
    return 0;
}
