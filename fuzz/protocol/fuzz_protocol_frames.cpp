// Sequences of frame parts, built from the input, fed to one assembler: it
// never crashes, and whatever it completes is a spanning message whose
// header matches the parts and which encodes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/frame_assembler.hpp"

using namespace tovek::protocol;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t u16() { return byte() | (std::uint32_t{byte()} << 8); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    FrameAssembler assembler;
    std::uint64_t tick = 0;
    // The bytes of the message being cut, grown from the input: parts of it
    // with the right header decode to real messages now and then.
    std::vector<std::uint8_t> whole;
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        if (op & 0x80) tick += in.byte();
        if ((op & 0x60) == 0x60) {
            assembler.reset_world();
            continue;
        }
        if ((op & 0x60) == 0x40) assembler.set_objective_limit(in.byte(), in.byte(), in.byte(), in.byte());
        FramePart part;
        part.session = 1 + (op & 1);
        part.epoch = 2;
        part.frame_class = in.byte() % 5;
        part.sequence = in.byte() % 4;
        part.total = 1154 + in.u16() % 6000;
        const std::uint32_t parts = (part.total + 1023) / 1024;
        part.offset = (in.byte() % parts) * 1024;
        const std::size_t n = std::min<std::uint32_t>(1024, part.total - part.offset);
        if (whole.size() < part.total) whole.resize(part.total, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (in.empty()) break;
            whole[part.offset + i] = in.byte();
        }
        part.data.assign(whole.begin() + part.offset, whole.begin() + part.offset + n);
        if (op & 2) part.data.push_back(0);  // a part of the wrong length

        const FrameResult r = assembler.assemble_frame(part, tick);
        if (const auto* message = std::get_if<GameMessage>(&r)) {
            const auto header = frame_header(*message);
            if (!header || header->session != part.session || header->frame_class != part.frame_class) std::abort();
            std::vector<std::uint8_t> encoded;
            if (!encode_message(*message, encoded, BULK_LIMIT).ok()) std::abort();
        }
    }
    return 0;
}
