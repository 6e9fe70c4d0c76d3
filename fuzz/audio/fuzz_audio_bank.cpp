// Sound payloads from servers added to a session's sound bank: any bytes are
// added or refused with a message; a refusal leaves the bank as it was, an
// addition grows every list by one with an envelope of one value per
// started 960-sample block, each no smaller than the next.
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/bank.hpp"
#include "core/assert.hpp"

namespace {

tovek::world::LoadingLedger& fuzz_ledger() {
    static tovek::world::LoadingLedger ledger([]() -> tovek::core::Result<tovek::os::MemoryStatus> {
        return tovek::os::MemoryStatus{std::uint64_t{1} << 32, std::uint64_t{1} << 32, std::uint64_t{1} << 32};
    });
    return ledger;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovek::audio::AudioBank bank;
    const auto payload = std::span<const std::uint8_t>(data, size);
    for (int round = 0; round < 2; ++round) {
        const std::size_t before = bank.sounds.size();
        auto r = tovek::audio::prepare_audio_bank(bank, payload, fuzz_ledger());
        if (!r.ok()) {
            TOVEK_ASSERT(!r.error().message().empty(), "refusal has a message");
            TOVEK_ASSERT(bank.sounds.size() == before && bank.envelopes.size() == before &&
                             bank.loudness.size() == before,
                         "refused payload leaves the bank unchanged");
            return 0;
        }
        TOVEK_ASSERT(*r == before, "the index is the count before");
        const auto& samples = bank.sounds.back()->samples;
        const auto& envelope = bank.envelopes.back();
        TOVEK_ASSERT(envelope.size() == (samples.size() + 959) / 960, "one value per started block");
        for (std::size_t i = 1; i < envelope.size(); ++i)
            TOVEK_ASSERT(envelope[i - 1] >= envelope[i], "each value covers the blocks after it");
        TOVEK_ASSERT(bank.loudness.back() == envelope.front(), "loudness is the first value");
    }
    TOVEK_ASSERT(fuzz_ledger().state().reserved == 0, "reservations are given back");
    return 0;
}
