// Messages built from random field values: whatever the encoder accepts, the
// decoder accepts and gives back unchanged, so the client never sends what a
// peer built to the same rules must drop.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "protocol/codec.hpp"

namespace tovek::protocol {
namespace {

class Random {
public:
    explicit Random(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t bits() { return rng_(); }
    template <class T>
    T integer() {
        // Favour the edges of the range, where rules bite.
        switch (bits() % 4) {
        case 0: return std::numeric_limits<T>::max();
        case 1: return static_cast<T>(bits() % 4);
        default: return static_cast<T>(bits());
        }
    }
    bool coin() { return bits() & 1; }

    float f32() {
        static const float edges[] = {0.0f, -0.0f, 1.0f, 0.99999994f, -1e-30f, 3.1415927f, -3.1415927f,
                                      3.141593f, 1.54f, -1.54f, 1.5400001f, 0.5f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
        if (coin()) return edges[bits() % std::size(edges)];
        if (coin()) return std::ldexp(static_cast<float>(bits() % 20000) / 10000.0f - 1.0f, static_cast<int>(bits() % 3));
        const auto b = static_cast<std::uint32_t>(bits());
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    }

    std::vector<std::uint8_t> bytes(std::size_t max) {
        std::vector<std::uint8_t> out(bits() % (max + 1));
        for (auto& b : out) b = static_cast<std::uint8_t>(bits());
        return out;
    }

    std::string text(std::size_t max) {
        static const char* pieces[] = {"a", "Z", " ", "\t", "\x7F", "\xC2\x85", "\xC2\xA0", "\xC3\xA9", "\xE2\x80\xAE",
                                       "\xE3\x80\x80", "\xFF", "\xC3", "https://", "\x00"};
        std::string s;
        if (coin()) s = "https://";
        const std::size_t n = bits() % 12;
        for (std::size_t i = 0; i < n; ++i) {
            const char* p = pieces[bits() % std::size(pieces)];
            s += (*p == 0) ? std::string(1, '\0') : std::string(p);
        }
        if (bits() % 8 == 0) s.append(bits() % (max + 16), 'x');
        return s;
    }

    Hash hash() {
        Hash h{};
        if (bits() % 4 != 0) {
            for (auto& b : h) b = static_cast<std::uint8_t>(bits());
        }
        return h;
    }

    template <std::size_t N>
    std::array<std::uint8_t, N> address() {
        std::array<std::uint8_t, N> a{};
        static const std::uint8_t firsts[] = {0, 10, 127, 224, 239, 240, 255, 0xFE, 0xFF};
        for (auto& b : a) b = coin() ? 0 : static_cast<std::uint8_t>(bits());
        a[0] = coin() ? firsts[bits() % std::size(firsts)] : static_cast<std::uint8_t>(bits());
        if (coin()) a[N - 1] = static_cast<std::uint8_t>(bits() % 3);
        return a;
    }

private:
    std::mt19937_64 rng_;
};

RouteHint random_hint(Random& r) {
    switch (r.bits() % 3) {
    case 0: return route::Directory{r.text(512), r.hash()};
    case 1: return route::Ipv4{r.address<4>(), r.integer<std::uint16_t>()};
    default: return route::Ipv6{r.address<16>(), r.integer<std::uint16_t>()};
    }
}

Action random_action(Random& r) {
    switch (r.bits() % 9) {
    case 0: return action::SelectTool{r.integer<std::uint8_t>()};
    case 1: return action::Fire{};
    case 2: return action::Reload{};
    case 3: return action::ChooseWeapon{r.integer<std::uint8_t>()};
    case 4: return action::Prime{};
    case 5: return action::Use{r.coin()};
    case 6: return action::ChooseLoadout{r.integer<std::uint16_t>(), r.integer<std::uint8_t>()};
    case 7: return action::Detonate{};
    default: return action::Repair{};
    }
}

SignalTarget random_target(Random& r) {
    if (r.coin()) return signal_target::Direction{r.f32(), r.f32()};
    return signal_target::MapPoint{r.integer<std::int64_t>(), r.integer<std::int64_t>(), r.f32(), r.f32()};
}

GameMessage random_message(Random& r) {
    const auto u64 = [&] { return r.integer<std::uint64_t>(); };
    const auto u32 = [&] { return r.integer<std::uint32_t>(); };
    const auto u16 = [&] { return r.integer<std::uint16_t>(); };
    switch (r.bits() % 18) {
    case 0: return ManifestChunkRequest{u64(), r.hash(), u32(), u32()};
    case 1: return ManifestChunk{u64(), r.hash(), u32(), r.bytes(1100)};
    case 2: return ArtifactRequest{u64(), r.coin() ? std::optional(r.hash()) : std::nullopt};
    case 3: return ArtifactOffer{u64(), r.hash(), u32()};
    case 4: return ArtifactChunkRequest{u64(), r.hash(), u32(), u32()};
    case 5: return ArtifactChunk{u64(), r.hash(), u32(), r.bytes(1100)};
    case 6: return StatusRequest{u64()};
    case 7: return StatusReply{u64(), ServerStatus{u16(), u16(), r.coin(), r.text(128)}};
    case 8: return PathProbe{u64(), u64()};
    case 9: return PathProbeReply{u64(), u64()};
    case 10: return RouteQuery{u64(), u16(), u32()};
    case 11: {
        const std::uint16_t count = r.coin() ? static_cast<std::uint16_t>(r.bits() % 600) : u16();
        const std::uint16_t index = r.coin() ? static_cast<std::uint16_t>(r.bits() % (count + 2u)) : u16();
        return RouteHints{u64(), index, count, r.coin() ? std::optional(random_hint(r)) : std::nullopt};
    }
    case 12:
        return ActionRequest{u64(), u32(), u32(), u16(), random_action(r), r.f32(), r.f32(), u32(), u32(), u32()};
    case 13:
        return ActionResult{u64(), u32(), u32(), static_cast<ActionOutcome>(r.bits() % 7), u32(),
                            r.integer<std::uint8_t>()};
    case 14:
        return TeamSignal{u64(), u32(), u32(), u16(), r.integer<std::uint8_t>(), random_target(r), u32(), u32()};
    case 15: return TeamSignalResult{u64(), u32(), u32(), r.coin()};
    case 16: return WaterAck{u64(), u32(), u32(), u32(), u32(), r.coin()};
    default: return JoinRefused{u64(), r.integer<std::uint8_t>()};
    }
}

TEST(EncoderObeysDecoder, RandomMessages) {
    Random r(0x5EED);
    std::vector<std::uint8_t> buffer;
    std::vector<std::size_t> accepted(KIND_COUNT, 0), refused(KIND_COUNT, 0);
    for (int i = 0; i < 200000; ++i) {
        const GameMessage m = random_message(r);
        if (!encode_within_limit(m, buffer).ok()) {
            ++refused[m.index()];
            continue;
        }
        ++accepted[m.index()];
        auto decoded = decode_message(buffer, DATAGRAM_LIMIT);
        ASSERT_TRUE(decoded.ok()) << kind_info(kind_of(m)).name << " " << decode_error_name(decoded.error());
        ASSERT_TRUE(*decoded == m) << kind_info(kind_of(m)).name;
    }
    // Every kind with rules saw both verdicts, so the property was tested
    // on both sides of each rule set.
    for (std::size_t k : {12, 13, 15, 25, 27, 31, 34}) {
        EXPECT_GT(accepted[k], 100u) << k;
        EXPECT_GT(refused[k], 100u) << k;
    }
}

}  // namespace
}  // namespace tovek::protocol
