#pragma once
// The free JSON value: a JSON value held as parsed, for configuration
// values, map mod data and diagnostics. Numbers keep the reader's class
// (u64, negative i64, f64). Objects hold each key once, in ascending byte
// order (a later duplicate replaces the earlier one).
//
// Destruction releases the tree one node at a time with an explicit work
// list, never recursing, so untrusted depth cannot exhaust the stack.
// take_array()/take_object() move children out for stepwise release by a
// caller.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/assert.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/writer.hpp"

namespace tovek::json {

struct JsonMember;

class JsonValue {
public:
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Object = std::vector<JsonMember>;  // sorted by key bytes, unique keys

    JsonValue() noexcept;
    static JsonValue boolean(bool v);
    static JsonValue unsigned_integer(std::uint64_t v);
    // v < 0; a non-negative value is held as unsigned.
    static JsonValue signed_integer(std::int64_t v);
    static JsonValue floating(double v);
    static JsonValue string(std::string v);
    static JsonValue array(Array v);
    static JsonValue array();
    // Sorts by key bytes; of equal keys the later one stays. Members out of
    // order are sorted in place, through an order of their positions taking
    // object_order_bytes(members.size()) while it runs; members already in
    // strictly ascending order take nothing more.
    static JsonValue object(Object members);
    static std::size_t object_order_bytes(std::size_t members) noexcept;
    static JsonValue object();

    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

    Kind kind() const noexcept { return static_cast<Kind>(store_.index()); }
    // Accessors of the held kind; asking for another kind is a bug of the
    // caller and stops the process.
    bool as_bool() const;
    std::uint64_t as_unsigned() const;
    std::int64_t as_negative() const;
    double as_float() const;
    const std::string& as_string() const;
    const Array& as_array() const;
    Array& as_array();
    const Object& as_object() const;

    // Object access keeping the order invariant.
    const JsonValue* find(std::string_view key) const;
    void set(std::string key, JsonValue value);  // inserts or replaces (object only)

    // Moves the children out, leaving an empty container.
    Array take_array();
    Object take_object();

    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    using Store = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;
    explicit JsonValue(Store s) noexcept;
    void release_children() noexcept;
    template <std::size_t I>
    const std::variant_alternative_t<I, Store>& held() const {
        const auto* p = std::get_if<I>(&store_);
        TOVEK_ASSERT(p != nullptr, "JSON value of another kind");
        return *p;
    }
    template <std::size_t I>
    std::variant_alternative_t<I, Store>& held() {
        auto* p = std::get_if<I>(&store_);
        TOVEK_ASSERT(p != nullptr, "JSON value of another kind");
        return *p;
    }

    Store store_;
};

struct JsonMember {
    std::string key;
    JsonValue value;
    friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

inline bool JsonValue::as_bool() const { return held<1>(); }
inline std::uint64_t JsonValue::as_unsigned() const { return held<2>(); }
inline std::int64_t JsonValue::as_negative() const { return held<3>(); }
inline double JsonValue::as_float() const { return held<4>(); }
inline const std::string& JsonValue::as_string() const { return held<5>(); }
inline const JsonValue::Array& JsonValue::as_array() const { return held<6>(); }
inline JsonValue::Array& JsonValue::as_array() { return held<6>(); }
inline const JsonValue::Object& JsonValue::as_object() const { return held<7>(); }

// Reads one value from the text (depth counted by the cursor). Float
// literals become the nearest float64 ("number out of range" beyond it).
JsonResult<JsonValue> read_json_value(Cursor& c);
// Reads a whole document: the value, then only whitespace.
JsonResult<JsonValue> parse_json_value(std::string_view text);

// Writes by kind: u64 / i64 / float64 text (non-finite as null), strings
// escaped, objects in their key order. Iterative, any depth.
void write_json_value(Writer& w, const JsonValue& v);

}  // namespace tovek::json
