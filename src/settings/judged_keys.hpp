#pragma once
// Identity-key texts decoded once and remembered. A LAN server repeats its
// key in every advertisement and a public listing is read at every rebuild
// of the server rows, and deciding whether a text is a usable public key
// (a point decode and a subgroup test) costs far more than reading the
// whole advertisement, so the browser decodes each key text once.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "transport/identity_key.hpp"

namespace tovek::settings {

class JudgedKeys {
public:
    // Bounds the memory a network full of changing keys can take: when
    // full, everything judged is forgotten and judged again as it comes.
    // Room for every server the public lists can hold.
    static constexpr std::size_t kCapacity = 8192;

    // What `IdentityKey::from_hex` makes of the text, from memory when the
    // same text was decoded before. Allocates only for a new text.
    std::optional<transport::IdentityKey> decoded(std::string_view key_text);
    bool decodes(std::string_view key_text) { return decoded(key_text).has_value(); }
    std::size_t size() const noexcept { return judged_.size(); }

private:
    std::map<std::string, std::optional<transport::IdentityKey>, std::less<>> judged_;
};

}  // namespace tovek::settings
