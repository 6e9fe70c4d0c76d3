#include "platform/json/budget.hpp"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovek::json {

namespace {

// Set bits of x, in a few operations: without a population-count
// instruction in the baseline target, std::popcount is a library call.
std::uint32_t bit_count(std::uint64_t x) noexcept {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<std::uint32_t>((x * 0x0101010101010101u) >> 56);
}

// The scan's state between bytes: the open depth, and whether (and from
// where) a string is open.
class NestingScan {
public:
    NestingScan(std::string_view text, std::uint32_t max_depth) noexcept : text_(text), max_depth_(max_depth) {}

    // Takes the byte at i, which is a quote or a bracket (other bytes change
    // nothing). False when it opens a level beyond the budget.
    bool take(std::size_t i) noexcept {
        const char c = text_[i];
        if (in_string_) {
            // A quote is escaped exactly when an odd run of backslashes
            // stands before it inside the string.
            if (c != '"') return true;
            std::size_t backslashes = 0;
            while (i - backslashes > string_from_ && text_[i - backslashes - 1] == '\\') ++backslashes;
            if (backslashes % 2 == 0) in_string_ = false;
            return true;
        }
        switch (c) {
            case '"':
                in_string_ = true;
                string_from_ = i + 1;
                return true;
            case '[':
            case '{':
                if (depth_ >= max_depth_) return false;
                ++depth_;
                return true;
            case ']':
            case '}':
                if (depth_ > 0) --depth_;
                return true;
            default: return true;
        }
    }

    // Takes a block of 64 bytes from `at` that holds no backslash and does
    // not follow one: every quote in it toggles a string, so the bytes inside
    // strings follow from the running parity of the quotes. The masks mark
    // the block's quotes, openers and closers. False as take() is.
    bool take_block(std::size_t at, std::uint64_t quotes, std::uint64_t openers, std::uint64_t closers) noexcept {
        std::uint64_t inside = quotes;  // bit k: an odd number of quotes at or before k
        for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
        if (in_string_) inside = ~inside;
        const std::uint64_t open = openers & ~inside;
        const std::uint64_t close = closers & ~inside;
        if (quotes != 0) {
            in_string_ = (inside >> 63) != 0;
            // A string still open began after the block's last quote.
            if (in_string_) string_from_ = at + 64 - static_cast<std::size_t>(std::countl_zero(quotes));
        }
        const std::uint32_t opened = bit_count(open);
        const std::uint32_t closed = bit_count(close);
        // Neither the budget nor the floor at zero can be reached: only the
        // counts matter.
        if (depth_ >= closed && depth_ + opened <= max_depth_) {
            depth_ = depth_ + opened - closed;
            return true;
        }
        for (std::uint64_t m = open | close; m != 0; m &= m - 1) {
            if ((open >> std::countr_zero(m) & 1) != 0) {
                if (depth_ >= max_depth_) return false;
                ++depth_;
            } else if (depth_ > 0) {
                --depth_;
            }
        }
        return true;
    }

private:
    std::string_view text_;
    std::uint32_t max_depth_;
    std::uint32_t depth_ = 0;
    bool in_string_ = false;
    std::size_t string_from_ = 0;
};

}  // namespace

JsonStatus check_document_budgets(std::string_view text, std::uint64_t max_bytes, std::uint32_t max_depth) {
    if (text.size() > max_bytes) return core::fail(custom_error("document byte budget exceeded"));
    NestingScan scan(text, max_depth);
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Quotes and brackets are found sixteen bytes at a time: with the 0x20
    // bit set, '[' and ']' read as '{' and '}', and nothing else does.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i opener = _mm_set1_epi8('{');
    const __m128i closer = _mm_set1_epi8('}');
    const auto bits = [](__m128i m, int part) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * part);
    };
    // Blocks of 64 bytes without backslashes (most of any document) are
    // taken whole; others byte by byte at their quotes and brackets.
    for (; i + 64 <= n; i += 64) {
        std::uint64_t quotes = 0;
        std::uint64_t backslashes = 0;
        std::uint64_t openers = 0;
        std::uint64_t closers = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16 * part));
            const __m128i folded = _mm_or_si128(x, case_bit);
            quotes |= bits(_mm_cmpeq_epi8(x, quote), part);
            backslashes |= bits(_mm_cmpeq_epi8(x, backslash), part);
            openers |= bits(_mm_cmpeq_epi8(folded, opener), part);
            closers |= bits(_mm_cmpeq_epi8(folded, closer), part);
        }
        if (backslashes == 0 && (i == 0 || s[i - 1] != '\\')) {
            if (!scan.take_block(i, quotes, openers, closers)) return core::fail(custom_error("JSON nesting budget exceeded"));
            continue;
        }
        for (std::uint64_t m = quotes | openers | closers; m != 0; m &= m - 1) {
            if (!scan.take(i + static_cast<std::size_t>(std::countr_zero(m)))) {
                return core::fail(custom_error("JSON nesting budget exceeded"));
            }
        }
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i folded = _mm_or_si128(x, case_bit);
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(x, quote),
                                          _mm_or_si128(_mm_cmpeq_epi8(folded, opener), _mm_cmpeq_epi8(folded, closer)));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            if (!scan.take(i + static_cast<std::size_t>(__builtin_ctz(mask)))) {
                return core::fail(custom_error("JSON nesting budget exceeded"));
            }
        }
    }
#endif
    for (; i < n; ++i) {
        if (!scan.take(i)) return core::fail(custom_error("JSON nesting budget exceeded"));
    }
    return core::ok_unit;
}

}  // namespace tovek::json
