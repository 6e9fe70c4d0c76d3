// Bulk memory and table instructions. Bounds are checked before anything is
// written; the work then runs in chunks charged by their length, so one fuel
// slice never does unbounded work and a long fill or copy can be suspended
// between chunks and resumed.

#include <algorithm>
#include <cstring>

#include "platform/wasm/interpreter.hpp"
#include "platform/wasm/limits.hpp"
#include "platform/wasm/opcodes.hpp"

namespace tovek::wasm {

namespace {

// Bytes charged per table element, so that table and memory work share one fuel scale.
constexpr std::uint64_t kElementBytes = 8;

// Rounds up: one byte costs 1, kBulkBytesPerFuel + 1 bytes cost 2, and zero bytes cost nothing.
std::uint64_t chunk_cost(std::uint64_t bytes) { return (bytes + kBulkBytesPerFuel - 1) / kBulkBytesPerFuel; }

}  // namespace

// Runs one bulk instruction as far as the fuel allows. The first call pops and checks the operands
// and records the work in s_.bulk; a call after Suspend finds it active and goes straight to the
// chunk loop. The caller must pass the same sub again, as it is not part of the saved progress.
// Suspend sets required, Trap sets text.
BulkStep Interpreter::bulk_step(std::uint32_t sub, std::uint32_t imm1, std::uint32_t imm2, std::uint64_t& fuel,
                                std::uint64_t& required, std::string& text) {
    BulkProgress& b = s_.bulk;
    const std::uint64_t mem_size = s_.memory ? s_.memory->size() : 0;

    if (!b.active) {
        b = BulkProgress{};
        switch (sub) {
            case op::fc::DataDrop: s_.data_dropped[imm1] = true; return BulkStep::Done;
            case op::fc::ElemDrop: s_.elem_dropped[imm1] = true; return BulkStep::Done;
            case op::fc::TableSize: push(s_.tables[imm1].elems.size()); return BulkStep::Done;
            case op::fc::TableGrow: {
                Table& t = s_.tables[imm1];
                // The count is peeked, not popped. A suspension here leaves the operands on the
                // stack and the progress inactive, so the repeated instruction starts over
                // unchanged.
                const std::uint64_t n = static_cast<std::uint32_t>(s_.stack[s_.sp - 1]);
                const std::uint64_t cost = chunk_cost(n * kElementBytes);
                if (fuel < cost) {
                    required = cost + 1;
                    return BulkStep::Suspend;
                }
                fuel -= cost;
                pop();
                const std::uint64_t value = pop();
                const std::uint64_t cur = t.elems.size();
                const std::uint64_t desired = cur + n;
                // The limiter is asked before the declared maximum is tested, so it also sees
                // requests that fail further down. Its refusal gives the program 0xFFFFFFFF; its
                // error traps.
                if (s_.limiter != nullptr) {
                    const auto max = t.max ? std::optional<std::uint64_t>(*t.max) : std::nullopt;
                    auto a = s_.limiter->admit_table_growth(cur, desired, max);
                    if (!a.ok()) {
                        text = a.error().text();
                        return BulkStep::Trap;
                    }
                    if (*a == Admission::Refuse) {
                        push(0xFFFFFFFFu);
                        return BulkStep::Done;
                    }
                }
                // Past the declared maximum, or past the engine's limit on
                // all tables together, growth fails like an allocation failure.
                const char* failure = nullptr;
                // Neither sum can wrap, since n came from 32 bits. A table without a maximum may
                // still not pass 0xFFFFFFFF elements.
                if (desired > t.max.value_or(0xFFFFFFFFu)) failure = "table maximum exceeded";
                else if (table_elements(s_.tables) + n > kMaxTableElements)
                    failure = "table elements exceed the engine limit";
                if (failure != nullptr) {
                    if (s_.limiter != nullptr) {
                        // Tells the limiter that growth it admitted did not happen. An error from
                        // it turns the failed growth into a trap.
                        auto f = s_.limiter->table_growth_failed(GrowthFailure{false, failure});
                        if (!f.ok()) {
                            text = f.error().text();
                            return BulkStep::Trap;
                        }
                    }
                    push(0xFFFFFFFFu);
                    return BulkStep::Done;
                }
                // The whole growth was paid for above, so it runs unchunked. The result is the old
                // size: growing 10 elements by 5 pushes 10.
                t.elems.resize(desired, value);
                push(cur);
                return BulkStep::Done;
            }
            default: break;
        }
        // Operands come off in reverse order: count, then source or value, then destination. Count
        // and offsets are cut to 32 bits and held in 64, so the bounds sums below cannot wrap. v
        // keeps its full width because a table fill value may need it.
        const std::uint64_t n = static_cast<std::uint32_t>(pop());
        const std::uint64_t v = pop();  // source offset or fill value
        const std::uint64_t d = static_cast<std::uint32_t>(pop());
        b.remaining = n;
        b.dst = d;
        b.index = imm1;
        b.index2 = imm2;
        switch (sub) {
            case op::fc::MemoryInit: {
                const DataSegment& seg = m_.data[imm1];
                // A dropped segment has length zero, so only a zero count at source offset 0 still
                // passes.
                const std::uint64_t len = s_.data_dropped[imm1] ? 0 : seg.size;
                b.src = static_cast<std::uint32_t>(v);
                // Offsets are tested even for a zero count: an offset equal to the length passes,
                // one beyond it traps.
                if (b.src + n > len || d + n > mem_size) {
                    text = "out of bounds memory access";
                    return BulkStep::Trap;
                }
                break;
            }
            case op::fc::MemoryCopy:
                b.src = static_cast<std::uint32_t>(v);
                if (b.src + n > mem_size || d + n > mem_size) {
                    text = "out of bounds memory access";
                    return BulkStep::Trap;
                }
                // With the destination above the source, a forward copy would overwrite source
                // bytes that later chunks still need. Copying from 0 to 4, the first chunk would
                // already change byte 4 onwards.
                b.backward = d > b.src;
                break;
            case op::fc::MemoryFill:
                b.value = static_cast<std::uint8_t>(v);
                if (d + n > mem_size) {
                    text = "out of bounds memory access";
                    return BulkStep::Trap;
                }
                break;
            case op::fc::TableInit: {
                const std::uint64_t len = s_.elem_dropped[imm1] ? 0 : m_.elements[imm1].items.size();
                b.src = static_cast<std::uint32_t>(v);
                if (b.src + n > len || d + n > s_.tables[imm2].elems.size()) {
                    text = "out of bounds table access";
                    return BulkStep::Trap;
                }
                break;
            }
            case op::fc::TableCopy:
                b.src = static_cast<std::uint32_t>(v);
                // For a copy, imm1 names the destination table and imm2 the source; for TableInit,
                // imm1 is the segment and imm2 the table.
                if (b.src + n > s_.tables[imm2].elems.size() || d + n > s_.tables[imm1].elems.size()) {
                    text = "out of bounds table access";
                    return BulkStep::Trap;
                }
                // Different tables cannot overlap, so direction matters only within one table.
                b.backward = imm1 == imm2 && d > b.src;
                break;
            case op::fc::TableFill:
                // Operands are (index, value, count): v is the value here.
                b.value = v;
                if (d + n > s_.tables[imm1].elems.size()) {
                    text = "out of bounds table access";
                    return BulkStep::Trap;
                }
                break;
        }
        // Set only once every check has passed. A trap above leaves it false, so stale progress is
        // never resumed.
        b.active = true;
    }

    const bool table = sub == op::fc::TableInit || sub == op::fc::TableCopy || sub == op::fc::TableFill;
    const std::uint64_t unit = table ? kElementBytes : 1;
    // The chunk limit is in bytes, so a table chunk holds an eighth as many items as a memory
    // chunk.
    const std::uint64_t per_chunk = kBulkChunkBytes / unit;
    std::uint8_t* mem = s_.memory ? s_.memory->data() : nullptr;
    while (b.remaining != 0) {
        const std::uint64_t k = std::min(b.remaining, per_chunk);
        const std::uint64_t cost = chunk_cost(k * unit);
        // Tested before the chunk is written, and progress moves only after it, so a suspension
        // always falls between whole chunks.
        if (fuel < cost) {
            required = cost + 1;  // the instruction is dispatched again first
            return BulkStep::Suspend;
        }
        fuel -= cost;
        // Backward copies take the chunk from the top end.
        const std::uint64_t off = b.backward ? b.remaining - k : 0;
        // With 10 items left and chunks of 4, a backward copy uses offsets 6, 2 and 0, the last
        // chunk holding 2.
        const std::uint64_t dst = b.dst + off;
        const std::uint64_t src = b.src + off;
        switch (sub) {
            case op::fc::MemoryInit:
                // The segment's begin is an offset into the module's own bytes, so src is added to
                // it.
                std::memcpy(mem + dst, m_.bytes.data() + m_.data[b.index].begin + src, k);
                break;
            case op::fc::MemoryCopy: std::memmove(mem + dst, mem + src, k); break;
            case op::fc::MemoryFill: std::memset(mem + dst, static_cast<int>(b.value), k); break;
            case op::fc::TableInit: {
                auto& elems = s_.tables[b.index2].elems;
                const auto& items = m_.elements[b.index].items;
                for (std::uint64_t i = 0; i < k; ++i) elems[dst + i] = eval_const(items[src + i], s_.globals);
                break;
            }
            case op::fc::TableCopy: {
                auto& to = s_.tables[b.index].elems;
                const auto& from = s_.tables[b.index2].elems;
                // Source and destination can overlap inside a chunk too, so the element order must
                // match the chunk order.
                if (b.backward) std::copy_backward(from.begin() + src, from.begin() + src + k, to.begin() + dst + k);
                else std::copy(from.begin() + src, from.begin() + src + k, to.begin() + dst);
                break;
            }
            case op::fc::TableFill: {
                auto& elems = s_.tables[b.index].elems;
                std::fill_n(elems.begin() + static_cast<std::ptrdiff_t>(dst), k, b.value);
                break;
            }
        }
        b.remaining -= k;
        // A backward copy keeps both bases fixed; the shrinking remainder alone moves its offset.
        if (!b.backward) {
            b.dst += k;
            b.src += k;
        }
    }
    // A zero count arrives here without touching memory or tables.
    b.active = false;
    return BulkStep::Done;
}

}  // namespace tovek::wasm
