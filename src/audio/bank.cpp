/*
 * Adds sounds to three parallel lists in which one index names the sound, its envelope and its
 * loudness. Preparation first works out how far the lists must grow, charges that and the decoded
 * data to the ledger, and then decodes. Each step that can fail comes before the first append, so
 * a failure leaves the lists with equal lengths and their old contents, though their capacity may
 * have grown.
 */
#include "audio/bank.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/numeric.hpp"

namespace tovek::audio {
namespace {

core::Error text(core::ErrorKind kind, std::string_view message) { return core::Error(kind, std::string(message)); }

// The capacity a list grows to when it is full: max(2 c, n + 1); none at the
// largest representable length.
std::optional<std::size_t> next_capacity(std::size_t length, std::size_t capacity, std::size_t max_length) {
    // A list of 5 with capacity 8 stays at 8, a full list of 8 goes to 16, and an empty one
    // without room goes to 1. Comparing with half the limit keeps the doubling from wrapping.
    if (length < capacity) return capacity;
    if (length >= max_length) return std::nullopt;
    const std::size_t doubled = capacity > max_length / 2 ? max_length : 2 * capacity;
    return std::max(doubled, length + 1);
}

template <class T>
constexpr std::size_t max_list_length() {
    // Keeps a list's size in bytes within ptrdiff_t.
    return std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T);
}

}  // namespace

core::Result<std::vector<float>> loudness_envelope(std::span<const std::int16_t> samples) {
    // Rounded up, so 961 samples make two blocks. The second holds one sample and is averaged over
    // that one; no block is empty, so the division below is never by zero.
    const std::size_t blocks = (samples.size() + kEnvelopeBlock - 1) / kEnvelopeBlock;
    std::vector<float> envelope;
    try {
        envelope.resize(blocks);
    } catch (const std::bad_alloc&) {
        return core::fail(text(core::ErrorKind::OutOfMemory, kNoMemoryForAnalysis));
    }
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t begin = b * kEnvelopeBlock;
        const std::size_t end = std::min(samples.size(), begin + kEnvelopeBlock);
        double sum = 0.0;
        for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * double(samples[i]);
        envelope[b] = static_cast<float>(std::sqrt(sum / double(end - begin)) / 32768.0);
    }
    // Runs from the back, carrying the maximum forward: 0.2, 0.5, 0.1, 0.3 becomes 0.5, 0.5, 0.3,
    // 0.3. The result never rises, and its first value is the loudest block. With zero or one
    // block the loop does not run.
    for (std::size_t b = blocks; b-- > 1;) envelope[b - 1] = std::max(envelope[b - 1], envelope[b]);
    return envelope;
}

core::Status<> grow_audio_envelopes(std::vector<std::vector<float>>& envelopes) {
    // The same rule prepare_audio_bank uses for its charge, so the growth matches what was
    // reserved in the ledger.
    const auto capacity =
        next_capacity(envelopes.size(), envelopes.capacity(), max_list_length<std::vector<float>>());
    if (!capacity) return core::fail(text(core::ErrorKind::OutOfMemory, kBankOverflow));
    try {
        envelopes.reserve(*capacity);
    } catch (const std::exception&) {
        return core::fail(text(core::ErrorKind::OutOfMemory, kNoMemoryForBank));
    }
    return core::ok_unit;
}

core::Result<std::uint64_t> prepare_audio_bank(AudioBank& bank, std::span<const std::uint8_t> payload) {
    return prepare_audio_bank(bank, payload, world::loading_ledger());
}

core::Result<std::uint64_t> prepare_audio_bank(AudioBank& bank, std::span<const std::uint8_t> payload,
                                               world::LoadingLedger& ledger) {
    const auto loudness_capacity =
        next_capacity(bank.loudness.size(), bank.loudness.capacity(), max_list_length<float>());
    if (!loudness_capacity) return core::fail(text(core::ErrorKind::OutOfMemory, kBankOverflow));
    // The header alone supplies the sample count, so the cost is known before anything is decoded.
    TOVEK_TRY(const auto layout, assets::check_native_audio_header(payload));

    // For 1000 samples the data part of the charge is 2000 bytes plus 4 for each of two envelope
    // blocks, 2008 in all. Lists with spare room add nothing to it.
    const std::size_t count = layout.sample_count;
    const auto sounds_capacity = next_capacity(bank.sounds.size(), bank.sounds.capacity(), max_list_length<Sound>());
    if (!sounds_capacity) return core::fail(text(core::ErrorKind::OutOfMemory, kBankOverflow));
    const auto envelopes_capacity = next_capacity(bank.envelopes.size(), bank.envelopes.capacity(),
                                                  max_list_length<std::vector<float>>());
    if (!envelopes_capacity) return core::fail(text(core::ErrorKind::OutOfMemory, kBankOverflow));

    // Every term is bounded by the list limits, so only the sum can overflow.
    const core::u128 total = core::u128(*sounds_capacity - bank.sounds.capacity()) * 8 +
                             core::u128(*envelopes_capacity - bank.envelopes.capacity()) * 24 +
                             core::u128(2 * count + 4 * ((count + kEnvelopeBlock - 1) / kEnvelopeBlock)) +
                             core::u128(*loudness_capacity - bank.loudness.capacity()) * 4;
    if (total > std::numeric_limits<std::uint64_t>::max())
        return core::fail(text(core::ErrorKind::OutOfMemory, kPreparationOverflow));

    if (!ledger.refresh().ok()) return core::fail(text(core::ErrorKind::Other, kMemoryUnobservable));
    world::LoadingReservation reservation(ledger);
    if (!reservation.grow_to(static_cast<std::uint64_t>(total)).ok())
        return core::fail(text(core::ErrorKind::OutOfMemory, kNoMemoryToPrepare));

    TOVEK_TRY(auto decoded, assets::decode_native_audio(payload));
    try {
        bank.sounds.reserve(*sounds_capacity);
        bank.loudness.reserve(*loudness_capacity);
    } catch (const std::exception&) {
        return core::fail(text(core::ErrorKind::OutOfMemory, kNoMemoryForBank));
    }
    TOVEK_TRY_STATUS(grow_audio_envelopes(bank.envelopes));
    // Must come before decoded is moved into the shared sound below.
    TOVEK_TRY(auto envelope, loudness_envelope(decoded.samples));

    Sound sound;
    try {
        sound = std::make_shared<const assets::NativeAudio>(std::move(decoded));
    } catch (const std::bad_alloc&) {
        return core::fail(text(core::ErrorKind::OutOfMemory, kNoMemoryForBank));
    }
    // Taken before the append, so it is the position the new sound will have.
    const std::uint64_t index = bank.sounds.size();
    // The envelope's first value is its maximum; a payload without samples has an empty envelope
    // and counts as silent.
    const float loudness = envelope.empty() ? 0.0f : envelope.front();
    // Room was made above: these appends do not allocate a list.
    bank.sounds.push_back(std::move(sound));
    bank.envelopes.push_back(std::move(envelope));
    bank.loudness.push_back(loudness);
    // The charge is held until the last append is done.
    reservation.release();
    return index;
}

}  // namespace tovek::audio
