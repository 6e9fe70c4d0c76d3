#pragma once
// A small record of fixed shape written as one compact run: its text is
// built in place and handed to the writer as one value, so that a sink
// takes (or a comparing sink checks) it at once instead of member by member.
// Only for keys and strings that need no escape; the run is compact in every
// layout. N must hold the longest text the record can give.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/json/number.hpp"
#include "platform/json/writer.hpp"
#include "world/position.hpp"

namespace tovek::defs {

template <std::size_t N>
class CompactRun {
public:
    CompactRun& text(std::string_view t) noexcept {
        std::memcpy(buf_ + n_, t.data(), t.size());
        n_ += t.size();
        return *this;
    }
    CompactRun& i64(std::int64_t v) noexcept {
        n_ += json::format_i64(v, buf_ + n_);
        return *this;
    }
    CompactRun& u64(std::uint64_t v) noexcept {
        n_ += json::format_u64(v, buf_ + n_);
        return *this;
    }
    CompactRun& f32(float v) noexcept {
        n_ += json::format_f32(v, buf_ + n_);
        return *this;
    }
    // {"cell":[x,y,z],"offset":[x,y,z]}: at most 183 bytes.
    CompactRun& position(const world::EncodedPosition& p) noexcept {
        text(R"({"cell":[)").i64(p.cell[0]).text(",").i64(p.cell[1]).text(",").i64(p.cell[2]);
        return text(R"(],"offset":[)").f32(p.offset[0]).text(",").f32(p.offset[1]).text(",").f32(p.offset[2]).text("]}");
    }
    void write(json::Writer& w) const { w.raw_value(std::string_view(buf_, n_)); }

private:
    char buf_[N];
    std::size_t n_ = 0;
};

}  // namespace tovek::defs
