/*
 * Reads configuration schemas, which can nest in themselves, and the contracts that hold one.
 * ConfigSchemaForm looks up the "type" tag in kVariants, and the chosen entry fills one
 * alternative of the schema's node from its field table. Tables with child schemas lead back to
 * ConfigSchemaForm, through a box for a single child or through a map for named ones. Each variant
 * has one reader for what is left of a buffered object and one that goes on from the text cursor
 * after the tag.
 */
#include "defs/json/config_schema_json.hpp"

#include <cstddef>
#include <string_view>

#include "defs/json/record_tables.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {

namespace {

using namespace tables;

using Node = ConfigSchema::Node;

// A single child schema, held boxed.
struct BoxedSchemaForm {
    using value_type = Box<ConfigSchema>;
    // Reads into the child the box already holds and allocates no box itself, so the variant that
    // owns the box must be made first.
    static json::JsonStatus read(json::Cursor& c, Box<ConfigSchema>& out) { return ConfigSchemaForm::read(c, *out); }
    static json::JsonStatus read(json::BufferedRef v, Box<ConfigSchema>& out) {
        return ConfigSchemaForm::read(v, *out);
    }
};
using SchemaMap = form::Map<ConfigSchemaForm>;

// A variant that holds a child schema boxed: the child is made on the heap
// with the variant, so it is reserved from the read's charge first.
template <std::size_t I, const auto* D>
json::JsonStatus with_child(const json::BufferedRest& rest, void* out) {
    // The reservation must come before variant_record, which makes the child: when the charge
    // cannot cover it, the read ends before that memory is taken.
    TOVEK_TRY_STATUS(json::reserve_held(rest, Box<ConfigSchema>::heap_bytes()));
    return json::variant_record<Node, I, D>(rest, out);
}
// The text-path partner of with_child: the reservation is made through the cursor, and the tag
// already read is passed on.
template <std::size_t I, const auto* D>
json::JsonStatus with_child_after_tag(json::Cursor& c, void* out, std::string_view tag) {
    TOVEK_TRY_STATUS(json::reserve_held(c, Box<ConfigSchema>::heap_bytes()));
    return json::variant_record_after_tag<Node, I, D>(c, out, tag);
}

// A unit variant: the entries beside the tag are dropped unread.
constexpr RecordOf<BoolSchema> kBool{{"Bool", "Schema", {}, {json::UnknownKeys::Skip, json::LengthCount::KeyPosition}}};

// Both bounds are required but are not compared with each other here, so a min of 5 with a max of
// 1 still reads.
constexpr FieldDesc kNumberFields[] = {
    field<&NumberSchema::min, form::F64>("min"),
    field<&NumberSchema::max, form::F64>("max"),
};
constexpr RecordOf<NumberSchema> kNumber{{"Number", "Schema", kNumberFields}};

// Bounds are whole signed 64-bit numbers: 1.5 is refused here, though a number schema takes it.
constexpr FieldDesc kIntegerFields[] = {
    field<&IntegerSchema::min, form::I64>("min"),
    field<&IntegerSchema::max, form::I64>("max"),
};
constexpr RecordOf<IntegerSchema> kInteger{{"Integer", "Schema", kIntegerFields}};

constexpr FieldDesc kStringFields[] = {field<&StringSchema::max_bytes, form::Usize>("max_bytes")};
constexpr RecordOf<StringSchema> kString{{"String", "Schema", kStringFields}};

// Children sit in a map rather than a box, so this variant and the choice below need no
// reservation for a boxed child.
constexpr FieldDesc kObjectFields[] = {field<&ObjectSchema::fields, SchemaMap>("fields")};
constexpr RecordOf<ObjectSchema> kObject{{"Object", "Schema", kObjectFields}};

constexpr FieldDesc kChoiceFields[] = {
    field<&ChoiceSchema::tag, form::Str>("tag"),
    field<&ChoiceSchema::variants, SchemaMap>("variants"),
};
constexpr RecordOf<ChoiceSchema> kChoice{{"Choice", "Schema", kChoiceFields}};

constexpr FieldDesc kDictionaryFields[] = {
    field<&DictionarySchema::values, BoxedSchemaForm>("values"),
    field<&DictionarySchema::replace, form::Bool>("replace", Presence::Default),
};
constexpr RecordOf<DictionarySchema> kDictionary{{"Dictionary", "Schema", kDictionaryFields}};

// The limits are unsigned, so -1 is refused, and as with numbers their order is not tested here.
constexpr FieldDesc kArrayFields[] = {
    field<&ArraySchema::items, BoxedSchemaForm>("items"),
    field<&ArraySchema::min, form::Usize>("min"),
    field<&ArraySchema::max, form::Usize>("max"),
};
constexpr RecordOf<ArraySchema> kArray{{"Array", "Schema", kArrayFields}};

constexpr FieldDesc kNullableFields[] = {field<&NullableSchema::value, BoxedSchemaForm>("value")};
constexpr RecordOf<NullableSchema> kNullable{{"Nullable", "Schema", kNullableFields}};

// The number is the alternative's place in Node and must follow that type's order; both readers of
// an entry must name the same place and table. Dictionary, array and nullable go through the
// with_child pair because they hold a box: plain variant_record would make the child without
// reserving it.
constexpr json::VariantDesc kVariants[] = {
    {"bool", &json::variant_record<Node, 0, &kBool>,
     &json::variant_record_after_tag<Node, 0, &kBool>},
    {"number", &json::variant_record<Node, 1, &kNumber>,
     &json::variant_record_after_tag<Node, 1, &kNumber>},
    {"integer", &json::variant_record<Node, 2, &kInteger>,
     &json::variant_record_after_tag<Node, 2, &kInteger>},
    {"string", &json::variant_record<Node, 3, &kString>,
     &json::variant_record_after_tag<Node, 3, &kString>},
    {"object", &json::variant_record<Node, 4, &kObject>,
     &json::variant_record_after_tag<Node, 4, &kObject>},
    {"choice", &json::variant_record<Node, 5, &kChoice>,
     &json::variant_record_after_tag<Node, 5, &kChoice>},
    {"dictionary", &with_child<6, &kDictionary>,
     &with_child_after_tag<6, &kDictionary>},
    {"array", &with_child<7, &kArray>,
     &with_child_after_tag<7, &kArray>},
    {"nullable", &with_child<8, &kNullable>,
     &with_child_after_tag<8, &kNullable>},
};
constexpr json::TaggedOf<Node> kSchema{{"Schema", "type", kVariants}};

// The defaults are kept as free JSON and not held against the schema beside them, so a contract
// whose defaults do not fit still reads.
constexpr FieldDesc kContractFields[] = {
    field<&Contract::id, form::Str>("id"),
    field<&Contract::features, form::List<form::Str>>("features", Presence::Default),
    field<&Contract::schema, ConfigSchemaForm>("schema"),
    field<&Contract::defaults, form::Json>("defaults"),
};
constexpr RecordOf<Contract> kContract{{"Contract", {}, kContractFields}};

}  // namespace

// Runs once for each level of nesting. For {"type":"nullable","value":{"type":"bool"}} the first
// call picks entry 8, whose value field comes back here through BoxedSchemaForm and picks entry 0.
json::JsonStatus ConfigSchemaForm::read(json::Cursor& c, ConfigSchema& out) {
    return json::read_tagged(c, kSchema, &out.node);
}
json::JsonStatus ConfigSchemaForm::read(json::BufferedRef v, ConfigSchema& out) {
    return json::read_tagged(v, kSchema, &out.node);
}
json::JsonStatus ContractForm::read(json::Cursor& c, Contract& out) { return json::read_record(c, kContract, &out); }
json::JsonStatus ContractForm::read(json::BufferedRef v, Contract& out) {
    return json::read_record(v, kContract, &out);
}

// For a caller that already holds the value buffered; it ends in the same form as the text entry
// below.
json::JsonResult<ConfigSchema> deserialize_config_schema(json::BufferedRef value) {
    return json::read_buffered<ConfigSchemaForm>(value);
}

json::JsonResult<ConfigSchema> read_config_schema_json(std::string_view text) {
    return json::read_document<ConfigSchemaForm>(text);
}

json::JsonResult<Contract> read_contract_json(std::string_view text) { return json::read_document<ContractForm>(text); }

}  // namespace tovek::defs
