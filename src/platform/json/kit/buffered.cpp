/*
 * Captures JSON from a Cursor onto a flat tape of nodes and answers reads of it. capture_value and
 * buffer_document drive a BufferedBuilder, whose loop appends a node per value or key, keeps a
 * frame per open container and fills in the container's node when it closes. push and push_slow
 * make room on the tape and reserve memory; they signal refusal by a null pointer, with the error
 * kept in refusal_. finish then moves tape, string bytes and reservation out as one BufferedValue,
 * whose release gives them back.
 */
#include "platform/json/kit/buffered.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/json/budget.hpp"
#include "platform/json/kit/buffered_builder.hpp"
#include "platform/json/number.hpp"

namespace tovek::json {
namespace {

// Memory is reserved from the ledger in steps of this size, ahead of use.
constexpr std::size_t kChargeStep = std::size_t{64} << 10;

// True when d lies exactly halfway between two adjacent float32 values (or
// between the largest float32 and the overflow threshold). Only then can
// rounding decimal → float64 → float32 differ from rounding the decimal
// straight to float32: the midpoints are float64 values, so a float64 that
// is not one lies strictly inside the same midpoint interval as the decimal.
bool is_f32_midpoint(double d) noexcept {
    const double a = std::fabs(d);
    // From the smallest normal float32 up, a float64 has 29 more mantissa bits than a float32. A
    // midpoint has only the top one of those set: 1 + 2^-24, halfway between 1 and 1 + 2^-23, ends
    // in 0x10000000.
    if (a >= 0x1p-126) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
        return (bits & 0x1FFFFFFFu) == 0x10000000u;
    }
    // float32 subnormals: midpoints are odd multiples of 2^-150.
    const double units = a * 0x1p150;  // exact, below 2^24
    // 3 * 2^-150 gives 3 units, odd, so a midpoint; 2^-149 gives 2 units and is itself a float32.
    // Zero gives 0 and is not a midpoint.
    return units == std::floor(units) && std::fmod(units, 2.0) == 1.0;
}

// Parses the text a second time only at a midpoint. 1.000000059604644775390626 becomes the float64
// 1 + 2^-24, which ties-to-even narrowing takes down to 1, while the decimal lies just above the
// midpoint and belongs to 1 + 2^-23.
float f32_from_decimal(std::string_view literal, double nearest_f64) noexcept {
    if (!is_f32_midpoint(nearest_f64)) return narrow_to_f32(nearest_f64);
    if (auto f = parse_f32(literal)) return *f;
    // No result from parse_f32 is treated as overflow, giving an infinity with the literal's sign.
    return std::signbit(nearest_f64) ? -HUGE_VALF : HUGE_VALF;
}

}  // namespace

// --- BufferedRef -------------------------------------------------------------

double BufferedRef::f64() const noexcept {
    const auto& n = node();
    switch (n.kind) {
        case BufferedKind::Float: return std::bit_cast<double>(n.bits);
        case BufferedKind::Unsigned: return static_cast<double>(n.bits);
        // bits holds the two's complement pattern, so it must become signed first; converted as it
        // is, -1 would read as about 1.8e19.
        case BufferedKind::Negative: return static_cast<double>(static_cast<std::int64_t>(n.bits));
        default: return 0.0;
    }
}

float BufferedRef::f32() const noexcept {
    const auto& n = node();
    switch (n.kind) {
        case BufferedKind::Float: return std::bit_cast<float>(n.aux);
        // Integer to float32 rounds once, directly.
        case BufferedKind::Unsigned: return static_cast<float>(n.bits);
        // Going through f64() instead could round twice for magnitudes above 2^53.
        case BufferedKind::Negative: return static_cast<float>(static_cast<std::int64_t>(n.bits));
        default: return 0.0f;
    }
}

Found BufferedRef::found() const noexcept {
    const auto& n = node();
    switch (n.kind) {
        case BufferedKind::Null: return Found::null();
        case BufferedKind::Bool: return Found::boolean_of(n.aux != 0);
        case BufferedKind::Unsigned: return Found::unsigned_of(n.bits);
        case BufferedKind::Negative: return Found::negative_of(static_cast<std::int64_t>(n.bits));
        case BufferedKind::Float: return Found::float_of(std::bit_cast<double>(n.bits));
        case BufferedKind::String: return Found::string_of(string());
        case BufferedKind::Array: return Found::sequence();
        case BufferedKind::Object: return Found::map();
    }
    // Reached only if kind holds none of the enumerators; the switch covers each of them.
    return Found::null();
}

// --- BufferedValue -----------------------------------------------------------

BufferedValue::BufferedValue(BufferedValue&& o) noexcept
    : nodes_(std::exchange(o.nodes_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)),
      owned_(std::exchange(o.owned_, nullptr)),
      owned_size_(std::exchange(o.owned_size_, 0)),
      owned_capacity_(std::exchange(o.owned_capacity_, 0)),
      source_(std::exchange(o.source_, nullptr)),
      charge_(std::exchange(o.charge_, nullptr)),
      charged_(std::exchange(o.charged_, 0)),
      decoded_charge_(std::exchange(o.decoded_charge_, nullptr)) {}

// A BufferedRef stores the address of its BufferedValue, not of the tape, so refs taken from o do
// not follow the move and must be taken again from this value.
BufferedValue& BufferedValue::operator=(BufferedValue&& o) noexcept {
    // Without this test, a self-move would free the very buffers it is meant to keep.
    if (this != &o) {
        release();
        nodes_ = std::exchange(o.nodes_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        owned_ = std::exchange(o.owned_, nullptr);
        owned_size_ = std::exchange(o.owned_size_, 0);
        owned_capacity_ = std::exchange(o.owned_capacity_, 0);
        source_ = std::exchange(o.source_, nullptr);
        charge_ = std::exchange(o.charge_, nullptr);
        charged_ = std::exchange(o.charged_, 0);
        decoded_charge_ = std::exchange(o.decoded_charge_, nullptr);
    }
    return *this;
}

BufferedValue::~BufferedValue() { release(); }

void BufferedValue::release() noexcept {
    std::free(nodes_);
    std::free(owned_);
    // Without a charge, charged_ is only a local count and there is nothing to return. Otherwise
    // the charge must still be alive here. Zeroing charged_ below makes a second call harmless.
    if (charge_ != nullptr && charged_ != 0) charge_->release(charged_);
    nodes_ = nullptr;
    owned_ = nullptr;
    size_ = capacity_ = 0;
    owned_size_ = owned_capacity_ = 0;
    charged_ = 0;
}

std::size_t BufferedValue::memory_bytes() const noexcept {
    // Counts capacity, not use: a tape of 256 slots is 4096 bytes even with one node in it.
    return std::size_t{capacity_} * sizeof(detail::BufferedNode) + owned_capacity_;
}

// --- BufferedBuilder ---------------------------------------------------------

BufferedBuilder::BufferedBuilder(Cursor& c, BufferCharge* charge) noexcept : c_(c) {
    // Only the base pointer is kept, and string nodes hold offsets from it.
    value_.source_ = c.text().data();
    value_.charge_ = charge != nullptr ? charge : c.charge();
    value_.decoded_charge_ = value_.charge_;
}

JsonStatus BufferedBuilder::charge_up_to(std::size_t bytes) {
    if (value_.charge_ == nullptr || bytes <= value_.charged_) return core::ok_unit;
    // Asks for the shortfall or one step, whichever is larger. With 65536 bytes charged, needing
    // 65552 reserves another 65536, while needing 200000 reserves 134464.
    const std::size_t step = std::max(kChargeStep, bytes - value_.charged_);
    auto r = value_.charge_->reserve(step);
    if (!r.ok()) return r;
    // Raised only after the reservation succeeds, so release() returns no more than was granted.
    value_.charged_ += step;
    return core::ok_unit;
}

// Appends a zeroed node and counts it in the innermost open container. The pointer is good only
// until the next push, which may move the tape. Null means refused, and the caller must then fetch
// the error with take_refusal().
inline detail::BufferedNode* BufferedBuilder::push(BufferedKind kind) {
    BufferedValue& v = value_;
    // Includes the decoded string bytes, so a string copied by add_string is charged when its node
    // is pushed.
    const std::size_t used = (std::size_t{v.size_} + 1) * sizeof(detail::BufferedNode) + v.owned_size_;
    if (v.size_ == v.capacity_ || used > v.charged_) [[unlikely]] {
        return push_slow(kind);
    }
    detail::BufferedNode* n = &v.nodes_[v.size_++];
    *n = detail::BufferedNode{0, 0, kind, 0, 0};
    if (!frames_.empty()) ++frames_.back().count;
    return n;
}

// Growth of the tape and the memory charge, off the common path.
detail::BufferedNode* BufferedBuilder::push_slow(BufferedKind kind) {
    BufferedValue& v = value_;
    if (v.size_ == v.capacity_) {
        // Node indexes are 32-bit, so the tape cannot grow past this many nodes.
        if (v.capacity_ == UINT32_MAX) {
            refusal_ = c_.error_here(custom_error("document byte budget exceeded"));
            return nullptr;
        }
        // Doubled in 64 bits: 2^31 slots become 2^32, which would wrap to 0 in 32 bits, and the
        // next line caps that at 4294967295.
        const std::uint64_t grown = v.capacity_ == 0 ? 256 : std::uint64_t{v.capacity_} * 2;
        const auto cap = static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, UINT32_MAX));
        // The result goes to p first, because a failed realloc leaves the old block valid and
        // nodes_ must still own it when the exception unwinds.
        void* p = std::realloc(v.nodes_, std::size_t{cap} * sizeof(detail::BufferedNode));
        if (p == nullptr) throw std::bad_alloc();
        v.nodes_ = static_cast<detail::BufferedNode*>(p);
        v.capacity_ = cap;
    }
    const std::size_t used = (std::size_t{v.size_} + 1) * sizeof(detail::BufferedNode) + v.owned_size_;
    if (used > v.charged_) {
        if (v.charge_ == nullptr) {
            // Nothing to charge: track use so that the check above stays cheap.
            v.charged_ = std::max(used, v.charged_ + kChargeStep);
        } else if (auto r = charge_up_to(used); !r.ok()) {
            refusal_ = std::move(r).error();
            return nullptr;
        }
    }
    // Reached only when both the slot and its memory are settled, so a refused push leaves size_
    // and the parent's count unchanged.
    detail::BufferedNode* n = &v.nodes_[v.size_++];
    *n = detail::BufferedNode{0, 0, kind, 0, 0};
    if (!frames_.empty()) ++frames_.back().count;
    return n;
}

JsonStatus BufferedBuilder::add_string(std::string_view s) {
    // Lengths are 32-bit: no admitted document comes near 4 GiB.
    if (s.size() > UINT32_MAX) return core::fail(c_.error_here(custom_error("document byte budget exceeded")));
    const std::string_view text = c_.text();
    const auto at = reinterpret_cast<std::uintptr_t>(s.data());
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    // Compares addresses as integers, since s and text may be unrelated blocks, and subtracts
    // rather than adds so that nothing overflows. With 50 bytes of text, a 6-byte string at offset
    // 45 does not fit in the 5 left and is copied.
    const bool in_source = at >= begin && at - begin <= text.size() && s.size() <= text.size() - (at - begin);
    std::uint64_t offset;
    if (in_source) {
        offset = static_cast<std::uint64_t>(s.data() - text.data());
    } else {
        BufferedValue& v = value_;
        if (v.owned_size_ + s.size() > v.owned_capacity_) {
            // Doubles until the string fits: a first string of 300 bytes takes 512.
            std::size_t cap = v.owned_capacity_ == 0 ? 256 : v.owned_capacity_ * 2;
            while (cap < v.owned_size_ + s.size()) cap *= 2;
            // The bytes may move here; nodes already written stay correct because they hold
            // offsets, not pointers.
            void* p = std::realloc(v.owned_, cap);
            if (p == nullptr) throw std::bad_alloc();
            v.owned_ = static_cast<char*>(p);
            v.owned_capacity_ = cap;
        }
        // An empty string can arrive before owned_ has been allocated, and memcpy must not be
        // given a null pointer even for zero bytes.
        if (!s.empty()) std::memcpy(v.owned_ + v.owned_size_, s.data(), s.size());
        offset = v.owned_size_;
        v.owned_size_ += s.size();
    }
    // Comes after the copy so that the charge check sees the new owned_size_. If it refuses, the
    // copied bytes stay unreferenced until the value is released.
    detail::BufferedNode* n = push(BufferedKind::String);
    if (n == nullptr) return core::fail(take_refusal());
    n->bits = offset;
    n->aux = static_cast<std::uint32_t>(s.size());
    n->owned = in_source ? 0 : 1;
    return core::ok_unit;
}

JsonStatus BufferedBuilder::add_number(const Number& num) {
    // Filled in before anything is pushed, so a number that fails to parse leaves no node on the
    // tape.
    detail::BufferedNode node{};
    switch (num.kind) {
        case NumberKind::Unsigned:
            node.kind = BufferedKind::Unsigned;
            node.bits = num.unsigned_value;
            break;
        case NumberKind::Negative:
            node.kind = BufferedKind::Negative;
            node.bits = static_cast<std::uint64_t>(num.negative_value);
            break;
        case NumberKind::Float: {
            const auto d = parse_f64(num.text);
            if (!d) return core::fail(c_.error_here(Syntax::NumberOutOfRange));
            node.kind = BufferedKind::Float;
            node.bits = std::bit_cast<std::uint64_t>(*d);
            node.aux = std::bit_cast<std::uint32_t>(f32_from_decimal(num.text, *d));
            break;
        }
    }
    detail::BufferedNode* n = push(node.kind);
    if (n == nullptr) return core::fail(take_refusal());
    n->bits = node.bits;
    n->aux = node.aux;
    return core::ok_unit;
}

BufferedValue BufferedBuilder::finish() noexcept {
    BufferedValue& v = value_;
    // An empty tape is skipped because realloc to size zero may free the block. If shrinking
    // fails, the old block is still valid and simply stays larger. The reservation is not reduced
    // either way.
    if (v.size_ != 0 && v.size_ < v.capacity_) {
        // Shrinking in place: large blocks are remapped, not copied.
        if (void* p = std::realloc(v.nodes_, std::size_t{v.size_} * sizeof(detail::BufferedNode))) {
            v.nodes_ = static_cast<detail::BufferedNode*>(p);
            v.capacity_ = v.size_;
        }
    }
    return std::move(v);
}

// Returns an index because later pushes may move the tape. It adds no frame, so the caller counts
// the children and passes the total to close().
JsonResult<std::uint32_t> BufferedBuilder::open(BufferedKind kind) {
    if (push(kind) == nullptr) return core::fail(take_refusal());
    return value_.size_ - 1;
}

// Must run after the last descendant and before the next sibling, since size_ becomes the index
// that next_sibling jumps to. For [1,{"a":2}] the object at index 2 gets count 1 and end 5, and
// the array at 0 gets count 2 and end 5.
void BufferedBuilder::close(std::uint32_t container, std::uint32_t count) noexcept {
    auto& n = value_.nodes_[container];
    n.aux = count;
    n.bits = value_.size_;
}

JsonStatus BufferedBuilder::add_key(std::string_view key) {
    // A key is not an element: the member count is kept by the caller.
    auto r = add_string(key);
    // Undoes the count made by push, so {"a":2} ends with 1 rather than 2.
    if (!frames_.empty()) --frames_.back().count;
    return r;
}

JsonStatus BufferedBuilder::capture() {
    // Frames below base were open before this call, so a failure must leave them alone.
    const std::size_t base = frames_.size();
    auto r = capture_loop();
    if (!r.ok()) {
        // Give back the levels of every container still open.
        while (frames_.size() > base) {
            c_.leave_container();
            frames_.pop_back();
        }
    }
    return r;
}

// One value, iteratively: a frame per open container, children appended in
// document order, the container node finished when its bracket closes.
JsonStatus BufferedBuilder::capture_loop() {
    const std::size_t base = frames_.size();
    for (;;) {
        // A value is due at the cursor.
        const int ch = c_.peek();
        bool opened = false;
        switch (ch) {
            case Cursor::kEnd: return core::fail(c_.error_at_peek(Syntax::EofValue));
            case 'n':
            case 't':
            case 'f': {
                c_.consume();
                const std::string_view word = ch == 'n' ? "null" : ch == 't' ? "true" : "false";
                auto lit = c_.read_literal_rest(word);
                if (!lit.ok()) return lit;
                detail::BufferedNode* n = push(ch == 'n' ? BufferedKind::Null : BufferedKind::Bool);
                if (n == nullptr) return core::fail(take_refusal());
                n->aux = ch == 't' ? 1 : 0;
                break;
            }
            case '"': {
                c_.consume();
                auto s = c_.read_string();
                if (!s.ok()) return core::fail(std::move(s).error());
                TOVEK_TRY_STATUS(add_string(*s));
                break;
            }
            case '[':
            case '{': {
                TOVEK_TRY_STATUS(c_.enter_container());
                const bool object = ch == '{';
                if (push(object ? BufferedKind::Object : BufferedKind::Array) == nullptr) {
                    // No frame exists for this container yet, so the unwinding in capture() would
                    // miss its level.
                    c_.leave_container();
                    return core::fail(take_refusal());
                }
                // Pushed after the node, so the container counts as a child of its parent and not
                // of itself.
                frames_.push_back({value_.size_ - 1, 0, object});
                opened = true;
                break;
            }
            default: {
                if (ch == '-' || (ch >= '0' && ch <= '9')) {
                    auto num = c_.read_number();
                    if (!num.ok()) return core::fail(std::move(num).error());
                    TOVEK_TRY_STATUS(add_number(*num));
                    break;
                }
                return core::fail(c_.error_at_peek(Syntax::ExpectedValue));
            }
        }

        // Find the next value due, closing the containers that end here.
        bool first = opened;
        for (;;) {
            // Back at the starting depth, the value is complete; a lone scalar gets here at once.
            if (frames_.size() == base) return core::ok_unit;
            Frame& f = frames_.back();
            if (f.object) {
                auto more = c_.next_key(first);
                if (!more.ok()) return core::fail(std::move(more).error());
                if (*more) {
                    auto key = c_.read_string();
                    if (!key.ok()) return core::fail(std::move(key).error());
                    TOVEK_TRY_STATUS(add_key(*key));
                    TOVEK_TRY_STATUS(c_.expect_colon());
                    break;
                }
                // If this fails, the frame is still on the stack and capture() gives back its
                // level.
                TOVEK_TRY_STATUS(c_.end_object());
            } else {
                auto more = c_.next_element(first);
                if (!more.ok()) return core::fail(std::move(more).error());
                if (*more) break;
                TOVEK_TRY_STATUS(c_.end_array());
            }
            c_.leave_container();
            // f refers into frames_, so it must be used before the pop.
            close(f.index, f.count);
            frames_.pop_back();
            // The container just closed is itself a child of the parent, so the parent's next one
            // cannot be the first.
            first = false;
        }
    }
}

// --- entry points ------------------------------------------------------------

JsonResult<BufferedValue> capture_value(Cursor& c, BufferCharge* charge) {
    BufferedBuilder b(c, charge);
    // On failure the builder is destroyed, and its partial value frees its memory and returns its
    // reservation.
    TOVEK_TRY_STATUS(b.capture());
    return b.finish();
}

JsonResult<BufferedValue> buffer_document(std::string_view text, const DocumentLimits& limits,
                                          BufferCharge* charge) {
    // The extra pass over the text runs only if at least one limit has been set.
    if (limits.max_bytes != UINT64_MAX || limits.max_depth != UINT32_MAX) {
        TOVEK_TRY_STATUS(check_document_budgets(text, limits.max_bytes, limits.max_depth));
    }
    Cursor c(text);
    // capture_value below gets no charge of its own and so picks this one up from the cursor.
    c.set_charge(charge);
    auto v = capture_value(c);
    if (!v.ok()) return core::fail(c.attach_position(std::move(v).error()));
    // Runs after the capture, so a failure here discards a complete value. The result does not
    // depend on c, only on text, which must outlive it.
    TOVEK_TRY_STATUS(c.finish_document());
    return v;
}

}  // namespace tovek::json
