/*
 * Encodes and decodes the messages that request, announce and carry chunks of a manifest or an
 * artifact. Requests and offers are copied field by field without value rules, while chunk data
 * must hold 1 to 1024 bytes in both directions. The two chunk messages differ in framing: one
 * states its data length, the other lets the data run to the end of the input.
 */
#include "protocol/content_messages.hpp"

namespace tovek::protocol {
namespace {

// An empty chunk is refused as well as an oversized one.
bool chunk_size_valid(std::size_t n) noexcept { return n >= 1 && n <= CHUNK_SIZE; }

}  // namespace

// With first 10 and mask 5, bits 0 and 2 ask for chunks 10 and 12. A zero mask is accepted here.
DecodeStatus read_payload(ReadCursor& in, ManifestChunkRequest& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.manifest_hash, in.read_hash());
    TOVEK_TRY(m.first, in.read_u32());
    TOVEK_TRY(m.mask, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ManifestChunkRequest& m) {
    out.put_u64(m.session);
    out.put_hash(m.manifest_hash);
    out.put_u32(m.first);
    out.put_u32(m.mask);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, ManifestChunk& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.manifest_hash, in.read_hash());
    TOVEK_TRY(m.chunk, in.read_u32());
    TOVEK_TRY(const std::uint16_t n, in.read_u16());
    // The manifest chunk frames its data with a length, and a wrong length
    // is a framing fault.
    if (!chunk_size_valid(n) || in.remaining() != n) return core::fail(DecodeError::Length);
    TOVEK_TRY(m.data, in.read_bytes(n));
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ManifestChunk& m) {
    if (!chunk_size_valid(m.data.size())) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_hash(m.manifest_hash);
    out.put_u32(m.chunk);
    // The size check above keeps this cast lossless.
    out.put_u16(static_cast<std::uint16_t>(m.data.size()));
    out.put_bytes(m.data);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, ArtifactRequest& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(const bool present, in.read_bool());
    if (present) {
        TOVEK_TRY(m.hash, in.read_hash());
    } else {
        // The caller's struct may hold a hash from earlier use; without the reset, an absent hash
        // would read as present.
        m.hash.reset();
    }
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ArtifactRequest& m) {
    out.put_u64(m.session);
    // The flag tells the decoder whether a hash follows, so it must come first.
    out.put_bool(m.hash.has_value());
    if (m.hash) out.put_hash(*m.hash);
    return core::ok_unit;
}

// A zero length is accepted, since it has a meaning of its own.
DecodeStatus read_payload(ReadCursor& in, ArtifactOffer& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.hash, in.read_hash());
    TOVEK_TRY(m.length, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ArtifactOffer& m) {
    out.put_u64(m.session);
    out.put_hash(m.hash);
    out.put_u32(m.length);
    return core::ok_unit;
}

// Same field layout as the manifest request; only the kind byte in the header tells them apart.
DecodeStatus read_payload(ReadCursor& in, ArtifactChunkRequest& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.hash, in.read_hash());
    TOVEK_TRY(m.first, in.read_u32());
    TOVEK_TRY(m.mask, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const ArtifactChunkRequest& m) {
    out.put_u64(m.session);
    out.put_hash(m.hash);
    out.put_u32(m.first);
    out.put_u32(m.mask);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, ArtifactChunk& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.hash, in.read_hash());
    TOVEK_TRY(m.chunk, in.read_u32());
    // No length on the wire: the data is the rest of the message, and its
    // size is a value rule.
    if (!chunk_size_valid(in.remaining())) return core::fail(DecodeError::Invalid);
    m.data = in.read_rest();
    return core::ok_unit;
}

// No length is written, so the data has to stay the last field.
EncodeStatus write_payload(ByteWriter& out, const ArtifactChunk& m) {
    if (!chunk_size_valid(m.data.size())) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_hash(m.hash);
    out.put_u32(m.chunk);
    out.put_bytes(m.data);
    return core::ok_unit;
}

}  // namespace tovek::protocol
