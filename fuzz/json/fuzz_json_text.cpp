// Arbitrary bytes through the tokenizer. Where a value is read, writing it
// and reading the text again must give the same value and the same text,
// in both layouts; skipping must agree with reading on acceptance.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/budget.hpp"
#include "platform/json/scalar.hpp"
#include "platform/json/value.hpp"

namespace {

using namespace tovek::json;

std::string write(const JsonValue& v, Layout layout) {
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink, layout);
    write_json_value(w, v);
    return out;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)check_document_budgets(text, 1 << 20);

    auto value = parse_json_value(text);

    Cursor skipper(text);
    auto skipped = skipper.skip_value(true);
    if (value.ok()) {
        check(skipped.ok());
        check(skipper.pos() <= text.size());
    } else {
        check(value.error().has_position());
        check(!value.error().message().empty());
    }

    // Typed readers must never crash on any prefix of the document.
    {
        Cursor c(text);
        (void)read_f32(c);
        Cursor d(text);
        (void)read_unsigned(d, 65535, expect::u16);
        Cursor e(text);
        (void)read_string_view(e);
    }

    if (!value.ok()) return 0;
    const std::string compact = write(*value, Layout::Compact);
    auto again = parse_json_value(compact);
    check(again.ok());
    check(*again == *value);
    check(write(*again, Layout::Compact) == compact);
    const std::string pretty = write(*value, Layout::Pretty);
    auto from_pretty = parse_json_value(pretty);
    check(from_pretty.ok());
    check(write(*from_pretty, Layout::Compact) == compact);
    Sink counting = Sink::counting();
    Writer counter(counting);
    write_json_value(counter, *value);
    check(counting.size() == compact.size());
    return 0;
}
