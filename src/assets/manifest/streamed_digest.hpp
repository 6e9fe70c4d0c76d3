#pragma once
// SHA-256 of a text as it is written: a record or document is hashed
// through a streaming sink, a few kilobytes at a time, so its canonical text
// (up to a whole manifest's) is never built to be hashed.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/crypto/sha256.hpp"
#include "platform/json/writer.hpp"

namespace tovek::assets {

class Sha256Stream final : public json::TextStream {
public:
    void take(std::string_view piece) override {
        hasher_.update(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    }
    crypto::Sha256Digest finish() noexcept { return hasher_.finish(); }

private:
    crypto::Sha256 hasher_;
};

// The digest of what `write` writes into the sink it is given.
template <class Write>
crypto::Sha256Digest streamed_digest(Write&& write) {
    Sha256Stream hash;
    std::string piece;
    json::Sink sink = json::Sink::streaming(piece, hash);
    write(sink);
    sink.flush();
    return hash.finish();
}

}  // namespace tovek::assets
