// Text measuring and the edit field's first visible byte, each against its
// plain peer in the same run: decoding the same UTF-8 alone, and one plain
// measure of the field's text.

#include <benchmark/benchmark.h>

#include <string>

#include "defs/utf8.hpp"
#include "draw2d/interface_text.hpp"
#include "ui/text_fields.hpp"

namespace {

using namespace tovek;

std::string repeat_code_point(const char* utf8, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += utf8;
    return out;
}

// Both variants hold 100 code points, but the plain one takes 100 bytes and the CJK one 300, so
// their times compare per character and not per byte.
std::string hundred(bool cjk) {
    if (!cjk) return std::string("The quick brown fox jumps over the lazy dog; 0123456789 ").substr(0, 50) +
                     std::string("PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! abcdefghij").substr(0, 50);
    std::string out;
    for (char32_t c = 0x4E00; c < 0x4E00 + 100; ++c) {
        // Three-byte UTF-8, valid here because the whole range lies between U+0800 and U+FFFF.
        // U+4E00 becomes E4 B8 80.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void BM_DecodeOnly(benchmark::State& state) {
    const std::string text = hundred(state.range(0) != 0);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // The position advances by the size each decode reports, so the loop ends only if that is
        // never zero. The sum gives every decoded value a use, which keeps the compiler from
        // dropping the work.
        for (std::size_t at = 0; at < text.size();) {
            const auto d = defs::utf8::decode(text, at);
            at += d.size;
            sum += d.cp;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DecodeOnly)->Arg(0)->Arg(1)->ArgNames({"cjk"});

void BM_MeasureInterfaceText(benchmark::State& state) {
    const std::string text = hundred(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(draw2d::measure_interface_text(text, 2));
}
BENCHMARK(BM_MeasureInterfaceText)->Arg(0)->Arg(1)->ArgNames({"cjk"});

ui::TextEditor long_field() {
    ui::TextEditor field;
    field.text = repeat_code_point("abcdefgh", 512);  // 4,096 bytes
    // Caret and anchor coincide, so nothing is selected. With the caret at the very end, the first
    // visible byte lies far into the text when the width is only 600.
    field.caret = field.anchor = field.text.size();
    return field;
}

void BM_PlainMeasureOfField(benchmark::State& state) {
    const ui::TextEditor field = long_field();
    for (auto _ : state) benchmark::DoNotOptimize(draw2d::measure_interface_text(field.text, 2));
}
BENCHMARK(BM_PlainMeasureOfField);

void BM_VisibleTextStart(benchmark::State& state) {
    const ui::TextEditor field = long_field();
    for (auto _ : state) benchmark::DoNotOptimize(ui::visible_text_start(field, 600, 2));
}
BENCHMARK(BM_VisibleTextStart);

}  // namespace
