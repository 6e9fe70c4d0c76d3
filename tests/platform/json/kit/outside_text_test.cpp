// Messages that quote a document's own text quote a bounded head of it.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"

namespace tovek::json {
namespace {

using test::kCapability;

// A key, a variant name or a string value of any length shows at most 256
// bytes, cut before a UTF-8 sequence rather than inside it and marked; the
// message keeps its form, on the text path and the buffered one.
TEST(OutsideText, MessagesQuoteABoundedHeadOfTheDocumentsText) {
    const std::string huge(100'000, 'k');
    const std::string a256(256, 'a');
    const std::string a255(255, 'a');
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        std::string doc;
        std::string message;
    };
    const Case cases[] = {
        {"{\"" + huge + "\":1}",
         "unknown field `" + std::string(256, 'k') + ellipsis + "`, expected `id` or `exclusive`"},
        // Byte 257 would split the two-byte é: the head stops before it.
        {"{\"" + a255 + "\xC3\xA9\":1}", "unknown field `" + a255 + ellipsis + "`, expected `id` or `exclusive`"},
        // Exactly at the limit, nothing is cut.
        {"{\"" + a256 + "\":1}", "unknown field `" + a256 + "`, expected `id` or `exclusive`"},
        {"{\"id\":\"x\",\"exclusive\":\"" + huge + "\"}",
         "invalid type: string \"" + std::string(256, 'k') + ellipsis + "\", expected a boolean"},
    };
    for (const Case& c : cases) {
        const auto text = read_document<form::Rec<&kCapability>>(c.doc);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().message(), c.message);
        auto buffered = buffer_document(c.doc);
        ASSERT_TRUE(buffered.ok());
        test::Capability out;
        const auto from_buffer = form::Rec<&kCapability>::read(buffered->root(), out);
        ASSERT_FALSE(from_buffer.ok());
        EXPECT_EQ(from_buffer.error().message(), c.message);
    }
    const auto variant = unknown_variant(huge, std::span<const std::string_view>{});
    EXPECT_EQ(variant.message(), "unknown variant `" + std::string(256, 'k') + ellipsis + "`, there are no variants");
}

}  // namespace
}  // namespace tovek::json
