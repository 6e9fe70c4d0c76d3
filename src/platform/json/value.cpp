/*
 * Holds a JSON document as a tree of values, builds it from text and writes it back. Reading
 * recurses once per nested container, while writing and destruction keep their pending work in a
 * vector, so deep nesting does not use up the call stack there. Objects are kept strictly
 * ascending by key with no duplicates: object() establishes that order, set() preserves it, and
 * find() depends on it for its binary search. Array and object accessors expect the matching kind,
 * so callers test kind() first.
 */
#include "platform/json/value.hpp"

#include <algorithm>

namespace tovek::json {

// Defined here, where JsonMember is complete, so that every compiler can
// instantiate the containers.
JsonValue::JsonValue() noexcept = default;
JsonValue::JsonValue(Store s) noexcept : store_(std::move(s)) {}
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;

// Alternatives are picked by index, so no conversion can choose a neighbouring one. The same
// numbers are used by held<6> (array) and held<7> (object) and must change together with them.
JsonValue JsonValue::boolean(bool v) { return JsonValue(Store(std::in_place_index<1>, v)); }
JsonValue JsonValue::unsigned_integer(std::uint64_t v) { return JsonValue(Store(std::in_place_index<2>, v)); }
JsonValue JsonValue::floating(double v) { return JsonValue(Store(std::in_place_index<4>, v)); }
JsonValue JsonValue::string(std::string v) { return JsonValue(Store(std::in_place_index<5>, std::move(v))); }
JsonValue JsonValue::array(Array v) { return JsonValue(Store(std::in_place_index<6>, std::move(v))); }
JsonValue JsonValue::array() { return array(Array{}); }
JsonValue JsonValue::object() { return object(Object{}); }

// Zero and above go to the unsigned alternative, so 5 has one representation whichever factory
// made it, and equality, which also compares the alternative, holds between the two.
JsonValue JsonValue::signed_integer(std::int64_t v) {
    if (v >= 0) return unsigned_integer(static_cast<std::uint64_t>(v));
    return JsonValue(Store(std::in_place_index<3>, v));
}

JsonValue JsonValue::object(Object members) {
    // Canonical input is already strictly ascending: keep it as it is.
    const auto strictly_ascending = std::adjacent_find(members.begin(), members.end(),
                                                       [](const JsonMember& a, const JsonMember& b) {
                                                           // Equal neighbours count as out of order too, so a
                                                           // list with duplicates takes the sorting path. An
                                                           // empty or one-member list has no pair to fail and
                                                           // is kept.
                                                           return !(a.key < b.key);
                                                       }) == members.end();
    if (strictly_ascending) return JsonValue(Store(std::in_place_index<7>, std::move(members)));
    // The members are put in key order where they are, through an order of
    // their positions: a stable sort's buffer or a second list of members
    // would take more than the members themselves, outside any charge.
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // By key bytes, then by position, so that of equal keys the later one
    // ends its run.
    std::sort(order.begin(), order.end(), [&members](std::size_t a, std::size_t b) {
        const int c = members[a].key.compare(members[b].key);
        return c < 0 || (c == 0 && a < b);
    });
    // Slot k takes the member at order[k], one cycle of the permutation at a
    // time; a slot filled is marked by pointing at itself.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        // The first move of the cycle overwrites this slot, so its member waits in held until the
        // cycle comes back to start. For keys b, a, b the order is 1, 0, 2: slot 0 takes a, slot 1
        // takes the held b, and slot 2 is already in place.
        JsonMember held = std::move(members[start]);
        std::size_t slot = start;
        while (order[slot] != start) {
            const std::size_t from = order[slot];
            members[slot] = std::move(members[from]);
            order[slot] = slot;
            slot = from;
        }
        members[slot] = std::move(held);
        order[slot] = slot;
    }
    // Of each run of equal keys the last stays.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Writes go only to slots up to i, so the member at i + 1 is still intact for this
        // comparison. Continuing the example, a, b, b keeps a, skips the first b and moves the
        // last one into slot 1; the erase then drops slot 2.
        if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
        if (kept != i) members[kept] = std::move(members[i]);
        ++kept;
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
    return JsonValue(Store(std::in_place_index<7>, std::move(members)));
}

// Size of the list of positions that object() allocates when it has to sort; members already
// strictly ascending need none. With an 8-byte size_t, 1000 members take 8000 bytes.
std::size_t JsonValue::object_order_bytes(std::size_t members) noexcept { return members * sizeof(std::size_t); }

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    if (this != &other) {
        // The old content stays alive until other's store has been taken, which matters when other
        // lies somewhere inside this value.
        JsonValue old(std::move(*this));  // released iteratively below
        store_ = std::move(other.store_);
    }
    return *this;
}

// Must run before store_ is destroyed, since the containers' own destructors would otherwise
// recurse through each level.
JsonValue::~JsonValue() { release_children(); }

namespace {
// Moves v's children onto the work list and empties v.
void take_children(JsonValue& v, std::vector<JsonValue>& work) {
    if (v.kind() == JsonValue::Kind::Array) {
        JsonValue::Array children = v.take_array();
        // The elements left behind are moved-from and hold no children, so destroying the local
        // list stays shallow.
        for (auto& e : children) work.push_back(std::move(e));
    } else if (v.kind() == JsonValue::Kind::Object) {
        JsonValue::Object members = v.take_object();
        for (auto& m : members) work.push_back(std::move(m.value));
    }
}
bool has_children(const JsonValue& v) {
    if (v.kind() == JsonValue::Kind::Array) return !v.as_array().empty();
    if (v.kind() == JsonValue::Kind::Object) return !v.as_object().empty();
    return false;
}
}  // namespace

// Each value taken from the work list hands its children to that list before it dies, so its own
// destructor returns at the first test. For [[[1]]] the list holds one value at a time: the middle
// array, the inner array, then the 1. Scalars and empty containers leave before the list is
// created.
void JsonValue::release_children() noexcept {
    if (!has_children(*this)) return;
    std::vector<JsonValue> work;
    take_children(*this, work);
    while (!work.empty()) {
        JsonValue v = std::move(work.back());
        work.pop_back();
        if (has_children(v)) take_children(v, work);
        // v now holds no children; its own destruction is shallow.
    }
}

JsonValue::Array JsonValue::take_array() {
    Array out = std::move(held<6>());
    // A moved-from container is only promised to be valid, not empty; clearing it makes this value
    // a true empty array, which has_children relies on.
    held<6>().clear();
    return out;
}

JsonValue::Object JsonValue::take_object() {
    Object out = std::move(held<7>());
    held<7>().clear();
    return out;
}

// The value must be an object. The returned pointer refers into it and may dangle once set()
// inserts a member or the object is reassigned.
const JsonValue* JsonValue::find(std::string_view key) const {
    const Object& o = as_object();
    auto it = std::lower_bound(o.begin(), o.end(), key,
                               [](const JsonMember& m, std::string_view k) { return std::string_view(m.key) < k; });
    if (it != o.end() && it->key == key) return &it->value;
    return nullptr;
}

void JsonValue::set(std::string key, JsonValue value) {
    Object& o = held<7>();
    auto it = std::lower_bound(o.begin(), o.end(), key,
                               [](const JsonMember& m, const std::string& k) { return m.key < k; });
    if (it != o.end() && it->key == key) {
        it->value = std::move(value);
    } else {
        // Inserting at the lower bound keeps the keys ascending: setting b among a and c puts it
        // at index 1. The key is moved only here, after the search and comparison that read it.
        o.insert(it, JsonMember{std::move(key), std::move(value)});
    }
}

bool operator==(const JsonValue& a, const JsonValue& b) { return a.store_ == b.store_; }

JsonResult<JsonValue> read_json_value(Cursor& c) {
    const int b = c.peek();
    switch (b) {
        case Cursor::kEnd: return core::fail(c.error_at_peek(Syntax::EofValue));
        case 'n':
            c.consume();
            TOVEK_TRY_STATUS(c.read_literal_rest("null"));
            return JsonValue();
        case 't':
        case 'f':
            c.consume();
            TOVEK_TRY_STATUS(c.read_literal_rest(b == 't' ? "true" : "false"));
            return JsonValue::boolean(b == 't');
        case '"': {
            c.consume();
            TOVEK_TRY(const std::string_view s, c.read_string());
            // The view lasts only until the cursor reads the next string, so the tree takes a
            // copy.
            return JsonValue::string(std::string(s));
        }
        case '[': {
            TOVEK_TRY_STATUS(c.enter_container());
            JsonValue::Array items;
            // The loop runs in a lambda so that a failing TOVEK_TRY leaves only the loop, and
            // close_array receives the outcome whether the elements read or not.
            auto body = [&]() -> JsonStatus {
                for (bool first = true;; first = false) {
                    TOVEK_TRY(const bool more, c.next_element(first));
                    if (!more) return core::ok_unit;
                    TOVEK_TRY(JsonValue v, read_json_value(c));
                    items.push_back(std::move(v));
                }
            }();
            TOVEK_TRY_STATUS(c.close_array(std::move(body)));
            return JsonValue::array(std::move(items));
        }
        case '{': {
            TOVEK_TRY_STATUS(c.enter_container());
            JsonValue::Object members;
            auto body = [&]() -> JsonStatus {
                for (bool first = true;; first = false) {
                    TOVEK_TRY(const bool more, c.next_key(first));
                    if (!more) return core::ok_unit;
                    TOVEK_TRY(const std::string_view k, c.read_string());
                    // Copied before the value is read, because a string inside that value would
                    // invalidate the view k.
                    std::string key(k);
                    TOVEK_TRY_STATUS(c.expect_colon());
                    TOVEK_TRY(JsonValue v, read_json_value(c));
                    members.push_back(JsonMember{std::move(key), std::move(v)});
                }
            }();
            TOVEK_TRY_STATUS(c.close_object(std::move(body)));
            // Duplicates are settled only after the whole object has read, so each value must be
            // well formed even if dropped: {"a":1,"a":2} gives a = 2.
            return JsonValue::object(std::move(members));
        }
        default: break;
    }
    if (b == '-' || (b >= '0' && b <= '9')) {
        TOVEK_TRY(const Number n, c.read_number());
        switch (n.kind) {
            case NumberKind::Unsigned: return JsonValue::unsigned_integer(n.unsigned_value);
            case NumberKind::Negative: return JsonValue::signed_integer(n.negative_value);
            case NumberKind::Float: break;
        }
        // Integers beyond the 64-bit ranges and -0 arrive here as float literals:
        // 18446744073709551616 becomes the float 2^64, while 1e999 fails, positioned after the
        // number.
        auto v = n.to_f64();
        if (!v.ok()) return core::fail(c.error_here(std::move(v).error()));
        return JsonValue::floating(*v);
    }
    return core::fail(c.error_at_peek(Syntax::ExpectedValue));
}

// The tree owns copies of its strings, so it may outlive text. A value that reads is still refused
// if finish_document fails.
JsonResult<JsonValue> parse_json_value(std::string_view text) {
    Cursor c(text);
    TOVEK_TRY(JsonValue v, read_json_value(c));
    TOVEK_TRY_STATUS(c.finish_document());
    return v;
}

// Frames point into root, which must stay unchanged during the call. For [1,[2]] the outer frame
// writes 1, the inner array opens and pushes its own frame, and the outer one resumes at index 2
// and closes.
void write_json_value(Writer& w, const JsonValue& root) {
    struct Frame {
        const JsonValue* container;
        std::size_t next;
    };
    std::vector<Frame> stack;
    // Writes a scalar completely but only opens a container; the loop below writes its children
    // and its end. A scalar root therefore leaves the stack empty.
    const auto emit = [&](const JsonValue& v) {
        switch (v.kind()) {
            case JsonValue::Kind::Null: w.null(); break;
            case JsonValue::Kind::Bool: w.boolean(v.as_bool()); break;
            case JsonValue::Kind::Unsigned: w.u64(v.as_unsigned()); break;
            case JsonValue::Kind::Negative: w.i64(v.as_negative()); break;
            case JsonValue::Kind::Float: w.f64(v.as_float()); break;
            case JsonValue::Kind::String: w.string(v.as_string()); break;
            case JsonValue::Kind::Array:
                w.begin_array();
                stack.push_back({&v, 0});
                break;
            case JsonValue::Kind::Object:
                w.begin_object();
                stack.push_back({&v, 0});
                break;
        }
    };
    emit(root);
    while (!stack.empty()) {
        const JsonValue& top = *stack.back().container;
        // The index advances before emit, which may push a frame and reallocate the stack. top
        // stays valid because it refers to the container and not to the frame.
        const std::size_t i = stack.back().next++;
        if (top.kind() == JsonValue::Kind::Array) {
            if (i < top.as_array().size()) {
                emit(top.as_array()[i]);
            } else {
                w.end_array();
                stack.pop_back();
            }
        } else {
            if (i < top.as_object().size()) {
                const JsonMember& m = top.as_object()[i];
                w.key(m.key);
                emit(m.value);
            } else {
                w.end_object();
                stack.pop_back();
            }
        }
    }
}

}  // namespace tovek::json
