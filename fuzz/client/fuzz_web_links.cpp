// Chat and feed text from other players: every link found lies inside the
// text, in order and without overlap, and is itself a link.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/shell/web_links.hpp"
#include "core/assert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t previous_end = 0;
    for (const tovek::client::ByteRange& r : tovek::client::find_web_links(text)) {
        TOVEK_ASSERT(r.start >= previous_end && r.start < r.end && r.end <= text.size(), "links in order, inside");
        TOVEK_ASSERT(tovek::client::is_web_link(text.substr(r.start, r.end - r.start)), "a found link is a link");
        previous_end = r.end;
    }
    (void)tovek::client::is_web_link(text);
    return 0;
}
