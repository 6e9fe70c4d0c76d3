// Sealing and opening transport datagrams next to the bare libsodium call on
// the same plaintext sizes, the anti-replay window, and a whole handshake.

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <vector>

#include "transport/anti_replay.hpp"
#include "transport/datagram.hpp"
#include "transport/identity.hpp"
#include "transport/sealed.hpp"

using namespace tovek;
using namespace tovek::transport;

namespace {

// One fixed key for all four seal and open benchmarks, so our path and the bare call work under
// equal conditions.
crypto::AeadKey bench_key() {
    crypto::AeadKey key;
    key.bytes.fill(0x5c);
    return key;
}

// Our seal: header, counter, channel byte and payload, encrypted in place.
void BM_SealOurs(benchmark::State& state) {
    const CipherState cipher(bench_key());
    const ConnectionId id{};
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x61);
    // Allocated once at the largest datagram size, so the loop times sealing and no allocation.
    std::vector<std::uint8_t> out(max_datagram_size);
    std::uint64_t counter = 0;
    for (auto _ : state) {
        // The counter goes up with each seal because the nonce comes from it, and this cipher must
        // not use a nonce twice under one key.
        auto n = seal_datagram_bytes(cipher, id, counter++, SealedChannel::Data, payload, out);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The bare libsodium call on the same plaintext (channel byte and payload).
void BM_SealBare(benchmark::State& state) {
    const crypto::AeadKey key = bench_key();
    // One byte more than the payload, for the channel byte: 1153 becomes 1154, and an empty
    // payload still encrypts one byte.
    const std::vector<std::uint8_t> plain(static_cast<std::size_t>(state.range(0)) + 1, 0x61);
    // Room for the 16-byte Poly1305 tag that the call appends, so 1154 bytes of plaintext give
    // 1170.
    std::vector<std::uint8_t> out(plain.size() + 16);
    std::uint64_t counter = 0;
    for (auto _ : state) {
        // Made inside the loop, so the cost of building a nonce counts for the bare call too.
        const crypto::AeadNonce nonce = noise_nonce(counter++);
        unsigned long long len = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &len, plain.data(), plain.size(), nullptr, 0, nullptr,
                                                  nonce.data(), key.data());
        benchmark::DoNotOptimize(len);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Our open: recognise the layout, then decrypt into the caller's buffer.
void BM_OpenOurs(benchmark::State& state) {
    const CipherState cipher(bench_key());
    const ConnectionId id{};
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x61);
    std::vector<std::uint8_t> datagram(max_datagram_size), plain(max_datagram_size);
    // Sealed once, before timing. The same datagram can be opened over and over because no
    // anti-replay window takes part in this loop.
    const std::size_t n = seal_datagram_bytes(cipher, id, 7, SealedChannel::Data, payload, datagram).value();
    // Cut to the n bytes written. The vector has the full datagram size, and its unused tail would
    // otherwise be taken as ciphertext and fail authentication.
    const std::span<const std::uint8_t> received(datagram.data(), n);
    for (auto _ : state) {
        const auto sealed = read_sealed(received);
        // Decrypts into a separate buffer, which leaves the datagram intact for the next pass.
        auto opened = open_sealed_bytes(cipher, *sealed, plain);
        benchmark::DoNotOptimize(opened);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The baseline for BM_OpenOurs: the same plaintext sizes and the same counter, 7, but no datagram
// layout to recognise. The input is sealed once before the loop.
void BM_OpenBare(benchmark::State& state) {
    const crypto::AeadKey key = bench_key();
    const std::vector<std::uint8_t> plain_in(static_cast<std::size_t>(state.range(0)) + 1, 0x61);
    std::vector<std::uint8_t> sealed(plain_in.size() + 16), plain(plain_in.size());
    const crypto::AeadNonce nonce = noise_nonce(7);
    unsigned long long len = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &len, plain_in.data(), plain_in.size(), nullptr, 0,
                                              nullptr, nonce.data(), key.data());
    for (auto _ : state) {
        unsigned long long out_len = 0;
        const crypto::AeadNonce n = noise_nonce(7);
        // Returns 0 on success and -1 if the tag does not match. The nonce has to be the one used
        // for sealing, which is why both are made from 7.
        const int rc = crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &out_len, nullptr, sealed.data(),
                                                                 sealed.size(), nullptr, 0, n.data(), key.data());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Counters arriving out of order within the window.
void BM_AntiReplayRandomWithin1024(benchmark::State& state) {
    // Offsets of up to 1023 around a steadily advancing counter; each lap
    // of the table moves on by its length so counters keep advancing.
    constexpr std::size_t table = 1 << 16;
    // Worked out in advance so that the loop does not time the random numbers.
    std::vector<std::uint64_t> offsets(table);
    std::uint64_t x = 12345;
    for (std::size_t k = 0; k < table; ++k) {
        // A linear congruential generator that relies on unsigned overflow wrapping modulo 2^64.
        // Its low bits repeat after short periods, so the next line takes the high ones.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // Entry k lies between k and k + 1023. Values can repeat: entry 0 with a random part of 5
        // and entry 5 with 0 are both 5.
        offsets[k] = k + (x >> 33) % 1024;
    }
    AntiReplayWindow window;
    std::uint64_t i = 0, accepted = 0;
    for (auto _ : state) {
        // Equals i plus a random part below 1024, also across laps: i = 65541 gives 65536 +
        // offsets[5]. A counter is therefore at most 1022 behind the highest one seen before it.
        const std::uint64_t n = (i / table) * table + offsets[i % table];
        ++i;
        // Only counters that pass the check are recorded. A repeated one is turned down and takes
        // the shorter path, so the accepted share reported at the end shows how the two paths were
        // mixed.
        if (window.check(n)) {
            window.accept(n);
            ++accepted;
        }
        benchmark::DoNotOptimize(window);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["accepted"] = benchmark::Counter(static_cast<double>(accepted) / static_cast<double>(i));
}

// One whole initial handshake, both sides: three messages, both certificate
// checks and the split into transport ciphers.
void BM_FullHandshake(benchmark::State& state) {
    crypto::Ed25519Seed s1, s2;
    s1.bytes.fill(1);
    s2.bytes.fill(2);
    const auto client = build_noise(s1).value();
    const auto server = build_noise(s2).value();
    // Plain zero ids are enough here, as both sides run in one function and no datagram has to be
    // routed.
    const ConnectionId id{}, zero{};
    std::vector<std::uint8_t> buf(max_datagram_size), payload(max_datagram_size);
    const std::vector<std::uint8_t> zeros(hello_zero_payload_size, 0);
    for (auto _ : state) {
        // Both states are new in each pass, because a handshake goes through its messages once and
        // ends in the split.
        auto i = build_handshake(client->static_private(), id, zero, NoiseRole::Initiator).value();
        auto r = build_handshake(server->static_private(), id, zero, NoiseRole::Responder).value();
        // One buffer carries all three messages, so each must be read by the other side before the
        // next is written over it.
        std::size_t n = i.write_message(zeros, buf).value();
        r.read_message(std::span(buf).first(n), payload).value();
        n = r.write_message(server->certificate(), buf).value();
        const std::size_t p2 = i.read_message(std::span(buf).first(n), payload).value();
        // Checks the p2 bytes just decrypted. This has to come before the next read_message, which
        // puts the client's certificate into the same payload buffer.
        if (!verify_certificate(i, std::span(payload).first(p2))) state.SkipWithError("server certificate");
        n = i.write_message(client->certificate(), buf).value();
        const std::size_t p3 = r.read_message(std::span(buf).first(n), payload).value();
        if (!verify_certificate(r, std::span(payload).first(p3))) state.SkipWithError("client certificate");
        // Possible only now that the third message has been written and read, so both sides have
        // finished the exchange.
        auto a = i.split();
        auto b = r.split();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}

}  // namespace

// Payload 1153 shows the cost of a large datagram and 0 the fixed cost of each call. The four seal
// and open benchmarks use the same pair, so their results can be compared line by line.
BENCHMARK(BM_SealOurs)->Arg(1153)->Arg(0);
BENCHMARK(BM_SealBare)->Arg(1153)->Arg(0);
BENCHMARK(BM_OpenOurs)->Arg(1153)->Arg(0);
BENCHMARK(BM_OpenBare)->Arg(1153)->Arg(0);
BENCHMARK(BM_AntiReplayRandomWithin1024);
BENCHMARK(BM_FullHandshake)->Unit(benchmark::kMicrosecond);
