#include "platform/json/budget.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovek::json {

namespace {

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
    // Sixteen bytes at a time, visiting only quotes and brackets: with the
    // 0x20 bit set, '[' and ']' read as '{' and '}', and nothing else does.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i opener = _mm_set1_epi8('{');
    const __m128i closer = _mm_set1_epi8('}');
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
