// What reading outside values takes from the heap, against what they charged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/json/kit/forms.hpp"
#include "support/counting_allocator.hpp"

namespace tovek::json {
namespace {

class CountingCharge final : public BufferCharge {
public:
    JsonStatus reserve(std::size_t bytes) override {
        held += bytes;
        return core::ok_unit;
    }
    void release(std::size_t bytes) noexcept override { held -= std::min(held, bytes); }
    std::size_t held = 0;
};

// An object whose keys come in descending order, with a duplicate, is put in
// order while its free value is made: everything that takes from the heap,
// the members and whatever ordering them needs, is inside the charge taken
// before it is made.
TEST(MemoryCharge, AFreeObjectOutOfOrderTakesNoMoreThanItsCharge) {
    constexpr int kKeys = 5000;
    std::string doc = "{";
    for (int i = kKeys - 1; i >= 0; --i) doc += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    doc += "\"k7\":\"last\"}";
    CountingCharge charge;
    auto buffered = buffer_document(doc, {}, &charge);
    ASSERT_TRUE(buffered.ok());

    const std::size_t charged_before = charge.held;
    const std::uint64_t heap_before = test::heap_bytes_requested.load();
    JsonValue value;
    ASSERT_TRUE(form::Json::read(buffered->root(), value).ok());
    const std::uint64_t taken = test::heap_bytes_requested.load() - heap_before;
    const std::size_t charged = charge.held - charged_before;

    EXPECT_GE(taken, std::uint64_t{kKeys} * sizeof(JsonMember));
    EXPECT_LE(taken, charged);
    ASSERT_EQ(value.as_object().size(), std::size_t{kKeys});
    EXPECT_TRUE(std::is_sorted(value.as_object().begin(), value.as_object().end(),
                               [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; }));
    EXPECT_EQ(value.find("k7")->as_string(), "last");
}

}  // namespace
}  // namespace tovek::json
