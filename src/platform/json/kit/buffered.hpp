#pragma once
// BufferedValue: one JSON value held whole, for the values that cannot be
// read in one pass (tagged values, whose tag may come last, and untagged
// values, whose shape is found by trial).
//
// Layout: a flat tape of 16-byte nodes in document order. A container node
// stores its element (or member) count and the index one past its last
// descendant, so its children follow it directly and a sibling is one jump
// away; an object's members are a key node followed by the value's nodes.
// Strings without escapes stay views into the source text (which must
// outlive the value); decoded strings live in one owned byte buffer. Both
// buffers are trivially destructible, so releasing a value of any depth is
// two frees, and growth goes through realloc, which moves large blocks by
// remapping pages instead of copying them.
//
// Float nodes keep the float32 rounded once from the decimal text beside
// the float64: a float32 field read from a buffered value must equal the
// one read from the text, never a double rounding through float64.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json/charge.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/error.hpp"

namespace tovek::json {

enum class BufferedKind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

namespace detail {
struct BufferedNode {
    std::uint64_t bits;  // unsigned, negative, f64 bits, string offset, container end index
    std::uint32_t aux;   // f32 bits, string length, container count, boolean
    BufferedKind kind;
    std::uint8_t owned;  // string: 1 = in the owned buffer, 0 = in the source text
    std::uint16_t unused;
};
static_assert(sizeof(BufferedNode) == 16);
}  // namespace detail

class BufferedValue;
class BufferedElements;
class BufferedMembers;

// A node of a buffered value, read by reference. Cheap to copy; valid while
// its BufferedValue lives.
class BufferedRef {
public:
    BufferedRef(const BufferedValue& owner, std::uint32_t index) noexcept : owner_(&owner), index_(index) {}

    BufferedKind kind() const noexcept { return node().kind; }
    bool boolean() const noexcept { return node().aux != 0; }
    std::uint64_t unsigned_value() const noexcept { return node().bits; }
    std::int64_t negative_value() const noexcept { return static_cast<std::int64_t>(node().bits); }
    double f64() const noexcept;
    float f32() const noexcept;  // rounded once from the decimal text
    std::string_view string() const noexcept;
    // Elements of an array, members of an object.
    std::uint32_t size() const noexcept { return node().aux; }

    // Children in order: the first element (or the first member's key), and
    // the node after this one's whole subtree.
    BufferedRef first_child() const noexcept { return {*owner_, index_ + 1}; }
    BufferedRef next_sibling() const noexcept;

    // The elements of an array, the members of an object, in order.
    BufferedElements elements() const noexcept;
    BufferedMembers members() const noexcept;

    // The description of this value in invalid-type and invalid-value errors.
    Found found() const noexcept;

    const BufferedValue& owner() const noexcept { return *owner_; }
    std::uint32_t index() const noexcept { return index_; }

private:
    const detail::BufferedNode& node() const noexcept;
    const BufferedValue* owner_;
    std::uint32_t index_;
};

struct BufferedMember {
    std::string_view key;
    BufferedRef value;
};

class BufferedElements {
public:
    class iterator {
    public:
        iterator(BufferedRef at, std::uint32_t left) noexcept : at_(at), left_(left) {}
        BufferedRef operator*() const noexcept { return at_; }
        iterator& operator++() noexcept {
            if (--left_ != 0) at_ = at_.next_sibling();
            return *this;
        }
        bool operator!=(const iterator& o) const noexcept { return left_ != o.left_; }

    private:
        BufferedRef at_;
        std::uint32_t left_;
    };
    BufferedElements(BufferedRef array) noexcept : array_(array) {}
    iterator begin() const noexcept { return {array_.first_child(), array_.size()}; }
    iterator end() const noexcept { return {array_, 0}; }

private:
    BufferedRef array_;
};

class BufferedMembers {
public:
    class iterator {
    public:
        iterator(BufferedRef key, std::uint32_t left) noexcept : key_(key), left_(left) {}
        BufferedMember operator*() const noexcept { return {key_.string(), key_.next_sibling()}; }
        iterator& operator++() noexcept {
            if (--left_ != 0) key_ = key_.next_sibling().next_sibling();
            return *this;
        }
        bool operator!=(const iterator& o) const noexcept { return left_ != o.left_; }

    private:
        BufferedRef key_;
        std::uint32_t left_;
    };
    BufferedMembers(BufferedRef object) noexcept : object_(object) {}
    iterator begin() const noexcept { return {object_.first_child(), object_.size()}; }
    iterator end() const noexcept { return {object_, 0}; }

private:
    BufferedRef object_;
};

class BufferedValue {
public:
    BufferedValue() noexcept = default;
    BufferedValue(BufferedValue&& other) noexcept;
    BufferedValue& operator=(BufferedValue&& other) noexcept;
    BufferedValue(const BufferedValue&) = delete;
    BufferedValue& operator=(const BufferedValue&) = delete;
    ~BufferedValue();

    bool empty() const noexcept { return size_ == 0; }
    BufferedRef root() const noexcept { return {*this, 0}; }

    // Bytes held (node tape plus decoded strings), not counting the source.
    std::size_t memory_bytes() const noexcept;

    // Where the values read out of this one reserve their memory: the charge
    // the value itself was built under. They keep what they reserve when this
    // value is released, since they outlive it.
    BufferCharge* decoded_charge() const noexcept { return decoded_charge_; }
    // Points the reads out of this value at another charge (a trial read
    // counting what it builds) until set back; returns the one replaced.
    BufferCharge* redirect_decoded_charge(BufferCharge* charge) const noexcept {
        BufferCharge* was = decoded_charge_;
        decoded_charge_ = charge;
        return was;
    }

private:
    friend class BufferedRef;
    friend class BufferedBuilder;
    void release() noexcept;

    detail::BufferedNode* nodes_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    char* owned_ = nullptr;
    std::size_t owned_size_ = 0;
    std::size_t owned_capacity_ = 0;
    const char* source_ = nullptr;
    BufferCharge* charge_ = nullptr;
    std::size_t charged_ = 0;
    mutable BufferCharge* decoded_charge_ = nullptr;
};

// Reads exactly one JSON value at the cursor into a new buffered value, with
// the cursor's syntax rules, messages and depth (every captured container
// takes one level). Iterative: the input's nesting never deepens the stack.
// Its memory is reserved from `charge`, or when that is null from the
// cursor's own charge (Cursor::set_charge).
JsonResult<BufferedValue> capture_value(Cursor& c, BufferCharge* charge = nullptr);

// A whole document: optional admission budgets (bytes, bracket nesting),
// the value, then only whitespace. A position-less error gets the position
// reached.
struct DocumentLimits {
    std::uint64_t max_bytes = UINT64_MAX;
    std::uint32_t max_depth = UINT32_MAX;  // UINT32_MAX: no pre-scan of nesting
};
JsonResult<BufferedValue> buffer_document(std::string_view text, const DocumentLimits& limits = {},
                                          BufferCharge* charge = nullptr);

// ---------------------------------------------------------------------------

inline const detail::BufferedNode& BufferedRef::node() const noexcept { return owner_->nodes_[index_]; }

inline BufferedRef BufferedRef::next_sibling() const noexcept {
    const auto& n = node();
    if (n.kind == BufferedKind::Array || n.kind == BufferedKind::Object) {
        return {*owner_, static_cast<std::uint32_t>(n.bits)};
    }
    return {*owner_, index_ + 1};
}

inline BufferedElements BufferedRef::elements() const noexcept { return {*this}; }
inline BufferedMembers BufferedRef::members() const noexcept { return {*this}; }

inline std::string_view BufferedRef::string() const noexcept {
    const auto& n = node();
    const char* base = n.owned ? owner_->owned_ : owner_->source_;
    return {base + n.bits, n.aux};
}

}  // namespace tovek::json
