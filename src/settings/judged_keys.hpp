#pragma once
// Whether identity-key texts decode, remembered. A LAN server repeats its
// key in every advertisement, and deciding whether a key is a usable public
// key (a point decode and a subgroup test) costs far more than reading the
// whole advertisement, so the browser judges each key text once.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tovek::settings {

class JudgedKeys {
public:
    // Bounds the memory a network full of changing keys can take: when
    // full, everything judged is forgotten and judged again as it comes.
    static constexpr std::size_t kCapacity = 1024;

    // Whether `IdentityKey::from_hex` accepts the text, from memory when
    // the same text was judged before. Allocates only for a new text.
    bool decodes(std::string_view key_text);
    std::size_t size() const noexcept { return judged_.size(); }

private:
    std::map<std::string, bool, std::less<>> judged_;
};

}  // namespace tovek::settings
