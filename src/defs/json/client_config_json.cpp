/*
 * Reads configuration values and the schemas that describe them from JSON. A ConfigValue carries
 * no tag, so its reader goes by the shapes in kValueShapes; a schema is chosen by its "type" key
 * through kVariants, which leads to one record table per variant. The form readers take either a
 * live cursor or a buffered value and use the same tables for both. The loadouts variant is built
 * with two entry forms, one for a mod's declaration and one for a session manifest, so the chosen
 * form decides how a short loadout array is judged.
 */
#include "defs/json/client_config_json.hpp"

#include "defs/json/loadout_json.hpp"
#include "defs/json/record_tables.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using Held = ConfigValue::Held;
using Variant = ClientConfigSchema::Variant;
using Texts = form::List<form::Str>;
using Dictionary = form::Map<form::Str>;

// A loadout as an element of a value's list: its plain form.
struct LoadoutElement {
    using value_type = LoadoutDef;
    static json::JsonStatus read(json::Cursor& c, LoadoutDef& out) { return LoadoutForm::read(c, out); }
    // The buffered path calls the element reader and not LoadoutForm, so the two overloads have to
    // be kept in step when the loadout's form changes.
    static json::JsonStatus read(json::BufferedRef v, LoadoutDef& out) {
        return read_loadout_def_element_content(v, out);
    }
};

// The number in each row is the index of the alternative of Held that it fills, and must match the
// form beside it: row 4 makes a list of strings, row 5 a list of loadouts. form::Json stands last,
// after the narrower shapes. Moving a row changes its place in the list, so the order of Held and
// these numbers have to be looked at together.
constexpr json::ShapeReader kValueShapes[] = {
    &json::untagged_shape<Held, 0, form::Bool>,
    &json::untagged_shape<Held, 1, form::I64>,
    &json::untagged_shape<Held, 2, form::F64>,
    &json::untagged_shape<Held, 3, form::Str>,
    &json::untagged_shape<Held, 4, Texts>,
    &json::untagged_shape<Held, 5, form::List<LoadoutElement>>,
    &json::untagged_shape<Held, 6, Dictionary>,
    &json::untagged_shape<Held, 7, form::Json>,
};
// Catches a missing or extra row when an alternative is added, but compares counts only, not
// order.
static_assert(std::size(kValueShapes) == std::variant_size_v<Held>);
constexpr json::UntaggedOf<Held> kValue{{"ConfigValue", kValueShapes}};

// "default" is the first key of every variant.
template <auto Member, class Form>
constexpr FieldDesc default_key() {
    // With the key fixed here, each table supplies only its member and form.
    return field<Member, Form>("default");
}

// The loadouts default is read with the mod library's rule (a short array
// form names the missing key's position) in a mod's own declaration, and
// with the session manifest's (the elements held) in the manifest's copy:
// `Entry` is the loadout form of the one or the other.
template <class Entry>
constexpr FieldDesc kLoadoutsFields[] = {
    default_key<&ClientConfigSchema::Loadouts::default_value, form::List<Entry>>(),
};
// A separate table exists for each Entry, so the addresses of kLoadouts<LoadoutForm> and
// kLoadouts<LoadoutEntryForm> are different template arguments, and each schema table reaches its
// own.
template <class Entry>
constexpr RecordOf<ClientConfigSchema::Loadouts> kLoadouts{{"Loadouts", "Schema", kLoadoutsFields<Entry>}};

// The two byte limits are read as plain numbers beside the default; the default's entries are not
// measured against them at this stage.
constexpr FieldDesc kDictionaryFields[] = {
    default_key<&ClientConfigSchema::Dictionary::default_value, Dictionary>(),
    field<&ClientConfigSchema::Dictionary::key_max_bytes, form::Usize>("key_max_bytes"),
    field<&ClientConfigSchema::Dictionary::value_max_bytes, form::Usize>("value_max_bytes"),
    field<&ClientConfigSchema::Dictionary::purpose, form::Str>("purpose"),
};
constexpr RecordOf<ClientConfigSchema::Dictionary> kDictionary{{"Dictionary", "Schema", kDictionaryFields}};

constexpr FieldDesc kBoolFields[] = {default_key<&ClientConfigSchema::Bool::default_value, form::Bool>()};
constexpr RecordOf<ClientConfigSchema::Bool> kBool{{"Bool", "Schema", kBoolFields}};

constexpr FieldDesc kIntegerFields[] = {
    default_key<&ClientConfigSchema::Integer::default_value, form::I64>(),
    field<&ClientConfigSchema::Integer::min, form::I64>("min"),
    field<&ClientConfigSchema::Integer::max, form::I64>("max"),
};
constexpr RecordOf<ClientConfigSchema::Integer> kInteger{{"Integer", "Schema", kIntegerFields}};

// Unlike Integer, the default goes through ConfigValueForm and may take any shape a ConfigValue
// can hold, a string included, while min and max stay 64-bit integers.
constexpr FieldDesc kAutoIntegerFields[] = {
    default_key<&ClientConfigSchema::AutoInteger::default_value, ConfigValueForm>(),
    field<&ClientConfigSchema::AutoInteger::min, form::I64>("min"),
    field<&ClientConfigSchema::AutoInteger::max, form::I64>("max"),
};
constexpr RecordOf<ClientConfigSchema::AutoInteger> kAutoInteger{{"AutoInteger", "Schema", kAutoIntegerFields}};

constexpr FieldDesc kFloatFields[] = {
    default_key<&ClientConfigSchema::Float::default_value, form::F64>(),
    field<&ClientConfigSchema::Float::min, form::F64>("min"),
    field<&ClientConfigSchema::Float::max, form::F64>("max"),
};
constexpr RecordOf<ClientConfigSchema::Float> kFloat{{"Float", "Schema", kFloatFields}};

// default is one string and values a list of strings; whether the first occurs in the second is
// not decided while reading.
constexpr FieldDesc kEnumFields[] = {
    default_key<&ClientConfigSchema::Enum::default_value, form::Str>(),
    field<&ClientConfigSchema::Enum::values, Texts>("values"),
};
constexpr RecordOf<ClientConfigSchema::Enum> kEnum{{"Enum", "Schema", kEnumFields}};

// default and values are both lists of strings. min and max use the Usize form here, not the I64
// form of Integer's bounds.
constexpr FieldDesc kListFields[] = {
    default_key<&ClientConfigSchema::List::default_value, Texts>(),
    field<&ClientConfigSchema::List::values, Texts>("values"),
    field<&ClientConfigSchema::List::min, form::Usize>("min"),
    field<&ClientConfigSchema::List::max, form::Usize>("max"),
};
constexpr RecordOf<ClientConfigSchema::List> kList{{"List", "Schema", kListFields}};

constexpr FieldDesc kStringFields[] = {
    default_key<&ClientConfigSchema::String::default_value, form::Str>(),
    field<&ClientConfigSchema::String::max_bytes, form::Usize>("max_bytes"),
    field<&ClientConfigSchema::String::purpose, form::Str>("purpose"),
};
constexpr RecordOf<ClientConfigSchema::String> kString{{"String", "Schema", kStringFields}};

// Each row names its variant index and table twice, once for buffered input and once for reading
// on after the tag, and the two must agree. "float", for example, carries 5 and &kFloat in both; a
// mismatch would make the result depend on how the input was read. Only the loadouts row depends
// on Entry.
template <class Entry>
constexpr json::VariantDesc kVariants[] = {
    {"loadouts", &json::variant_record<Variant, 0, &kLoadouts<Entry>>,
     &json::variant_record_after_tag<Variant, 0, &kLoadouts<Entry>>},
    {"dictionary", &json::variant_record<Variant, 1, &kDictionary>,
     &json::variant_record_after_tag<Variant, 1, &kDictionary>},
    {"bool", &json::variant_record<Variant, 2, &kBool>,
     &json::variant_record_after_tag<Variant, 2, &kBool>},
    {"integer", &json::variant_record<Variant, 3, &kInteger>,
     &json::variant_record_after_tag<Variant, 3, &kInteger>},
    {"auto_integer", &json::variant_record<Variant, 4, &kAutoInteger>,
     &json::variant_record_after_tag<Variant, 4, &kAutoInteger>},
    {"float", &json::variant_record<Variant, 5, &kFloat>,
     &json::variant_record_after_tag<Variant, 5, &kFloat>},
    {"enum", &json::variant_record<Variant, 6, &kEnum>,
     &json::variant_record_after_tag<Variant, 6, &kEnum>},
    {"list", &json::variant_record<Variant, 7, &kList>,
     &json::variant_record_after_tag<Variant, 7, &kList>},
    {"string", &json::variant_record<Variant, 8, &kString>,
     &json::variant_record_after_tag<Variant, 8, &kString>},
};
// Checking one instantiation is enough, since Entry changes what the loadouts row points to but
// not the number of rows.
static_assert(std::size(kVariants<LoadoutForm>) == std::variant_size_v<Variant>);
template <class Entry>
constexpr json::TaggedOf<Variant> kSchema{{"Schema", "type", kVariants<Entry>}};

template <std::size_t I, const auto* D>
json::JsonStatus read_variant(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return json::variant_record<Variant, I, D>(rest, &out.variant);
}

}  // namespace

// The kAutoInteger table above already uses this form for its default, so a change to the accepted
// shapes also changes what an auto_integer schema accepts.
json::JsonStatus ConfigValueForm::read(json::Cursor& c, ConfigValue& out) {
    return json::read_untagged(c, kValue, &out.held);
}
json::JsonStatus ConfigValueForm::read(json::BufferedRef v, ConfigValue& out) {
    return json::read_untagged(v, kValue, &out.held);
}

// Both overloads use LoadoutForm, the rule for a mod's own declaration.
json::JsonStatus ClientConfigSchemaForm::read(json::Cursor& c, ClientConfigSchema& out) {
    return json::read_tagged(c, kSchema<LoadoutForm>, &out.variant);
}
json::JsonStatus ClientConfigSchemaForm::read(json::BufferedRef v, ClientConfigSchema& out) {
    return json::read_tagged(v, kSchema<LoadoutForm>, &out.variant);
}

// Same variants and keys as ClientConfigSchemaForm; only the entry form of the loadouts default
// differs, so a change to any other variant reaches both.
json::JsonStatus ManifestClientConfigSchemaForm::read(json::Cursor& c, ClientConfigSchema& out) {
    return json::read_tagged(c, kSchema<LoadoutEntryForm>, &out.variant);
}
json::JsonStatus ManifestClientConfigSchemaForm::read(json::BufferedRef v, ClientConfigSchema& out) {
    return json::read_tagged(v, kSchema<LoadoutEntryForm>, &out.variant);
}

// Hands the value back inside the result, where the form's own read fills an object of the caller.
json::JsonResult<ConfigValue> read_config_value_content(json::BufferedRef v) {
    return json::read_buffered<ConfigValueForm>(v);
}

// The caller has already settled the variant by choosing this function, so no "type" key is looked
// up here or in the readers below. This one uses LoadoutEntryForm, so a short loadout array is
// judged by the manifest's rule.
json::JsonStatus read_client_config_schema_loadouts_content(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return read_variant<0, &kLoadouts<LoadoutEntryForm>>(rest, out);
}
json::JsonStatus read_client_config_schema_dictionary_content(const json::BufferedRest& rest,
                                                              ClientConfigSchema& out) {
    return read_variant<1, &kDictionary>(rest, out);
}
json::JsonStatus read_client_config_schema_bool_content(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return read_variant<2, &kBool>(rest, out);
}
json::JsonStatus read_client_config_schema_integer_content(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return read_variant<3, &kInteger>(rest, out);
}
json::JsonStatus read_client_config_schema_auto_integer_content(const json::BufferedRest& rest,
                                                                ClientConfigSchema& out) {
    return read_variant<4, &kAutoInteger>(rest, out);
}
json::JsonStatus read_client_config_schema_float_content(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return read_variant<5, &kFloat>(rest, out);
}
json::JsonStatus read_client_config_schema_enum_content(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return read_variant<6, &kEnum>(rest, out);
}
json::JsonStatus read_client_config_schema_list_content(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return read_variant<7, &kList>(rest, out);
}
// Index 8 is the last variant. A new one needs its row in kVariants and, if it is to be read this
// way, a reader with the same number.
json::JsonStatus read_client_config_schema_string_content(const json::BufferedRest& rest, ClientConfigSchema& out) {
    return read_variant<8, &kString>(rest, out);
}

json::JsonResult<ConfigValue> read_config_value_json(std::string_view text) {
    return json::read_document<ConfigValueForm>(text);
}
// Reads a whole document with the declaration's loadout rule, unlike
// read_client_config_schema_loadouts_content, which uses the manifest's. The same loadouts default
// can therefore meet a different rule on each route.
json::JsonResult<ClientConfigSchema> read_client_config_schema_json(std::string_view text) {
    return json::read_document<ClientConfigSchemaForm>(text);
}

}  // namespace tovek::defs
