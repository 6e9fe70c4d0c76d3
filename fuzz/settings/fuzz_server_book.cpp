// The server book may be damaged or written by another client, and LAN
// advertisements come from anyone on the network: both readers must refuse
// malformed bytes without crashing. A book that reads must be written so
// that it reads back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/server_book.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto ad = tovek::settings::read_advertisement_json(text); ad.ok()) {
        (void)tovek::settings::advertisement_usable(*ad);
    }
    auto book = tovek::settings::read_book_json(text);
    if (!book.ok()) return 0;
    auto again = tovek::settings::read_book_json(tovek::settings::write_book_json(*book));
    if (!again.ok() || !(*again == *book)) std::abort();
    return 0;
}
