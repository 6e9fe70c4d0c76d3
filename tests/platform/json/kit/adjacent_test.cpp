// Adjacently tagged values: the tag and the content in either order, or an
// array [tag, content], read the same on the text and on a buffered value.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "platform/json/kit/adjacent.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::json {
namespace {

using Revision = std::variant<std::uint32_t, std::string>;

// The number in each reader is the alternative's index in Revision, and both readers of a row must
// use the same index and form so that the two paths agree.
constexpr AdjacentVariantDesc kVariants[] = {
    {"number", &adjacent_text<Revision, 0, form::U32>, &adjacent_buffered<Revision, 0, form::U32>},
    {"name", &adjacent_text<Revision, 1, form::Str>, &adjacent_buffered<Revision, 1, form::Str>},
};
constexpr AdjacentOf<Revision> kRevision{{"Revision", "kind", "value", kVariants, true}};
// Differs from kRevision in the last flag alone, which refuses a tag written as {"number":null}.
constexpr AdjacentOf<Revision> kStrictRevision{{"Revision", "kind", "value", kVariants, false}};

TEST(AdjacentlyTagged, FormsAndRefusals) {
    struct Case {
        std::string_view text;
        bool reads;
        Revision expected;
    };
    // Content may come before its tag, so its form is not known when it is met: "x" reads under
    // name and is refused under number. Refused rows carry an empty expected value that is not
    // compared.
    const Case cases[] = {
        {R"({"kind":"number","value":3})", true, std::uint32_t{3}},
        {R"({"value":"x","kind":"name"})", true, std::string("x")},
        {R"({ "kind" : {"number" : null} , "value" : 7 })", true, std::uint32_t{7}},
        {R"(["name","y"])", true, std::string("y")},
        {R"([{"name":null},"y"])", false, {}},
        {R"(["name"])", false, {}},
        {R"(["name","y",1])", false, {}},
        {R"([])", false, {}},
        {R"({})", false, {}},
        {R"({"kind":"number"})", false, {}},
        {R"({"value":3})", false, {}},
        {R"({"kind":"number","kind":"number"})", false, {}},
        {R"({"value":3,"value":3})", false, {}},
        {R"({"kind":"number","value":3,"other":1})", false, {}},
        {R"({"other":1,"kind":"number","value":3})", false, {}},
        {R"({"kind":"Number","value":3})", false, {}},
        {R"({"kind":1,"value":3})", false, {}},
        {R"({"kind":"number","value":-1})", false, {}},
        {R"({"value":"x","kind":"number"})", false, {}},
        {R"("number")", false, {}},
    };
    for (const Case& c : cases) {
        auto text = read_document<form::Adjacent<&kRevision>>(c.text);
        EXPECT_EQ(text.ok(), c.reads) << c.text;
        // Guards the dereference: a result that disagrees with the row has already been reported
        // above.
        if (text.ok() && c.reads) {
            EXPECT_EQ(*text, c.expected) << c.text;
        }
        // Buffering must succeed even for refused rows, because they are all well-formed JSON.
        // Repeated keys get through this step too, and it is the form that refuses them.
        auto held = buffer_document(c.text);
        ASSERT_TRUE(held.ok()) << c.text;
        auto buffered = read_buffered<form::Adjacent<&kRevision>>(held->root());
        EXPECT_EQ(buffered.ok(), c.reads) << "buffered " << c.text;
        if (buffered.ok() && c.reads) {
            EXPECT_EQ(*buffered, c.expected) << c.text;
        }
    }
    // The unit-object tag is accepted only where the record allows it.
    EXPECT_FALSE(read_document<form::Adjacent<&kStrictRevision>>(R"({"kind":{"number":null},"value":7})").ok());
}

}  // namespace
}  // namespace tovek::json
