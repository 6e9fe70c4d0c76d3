#pragma once
// Chunked transfer of the session manifest and of content artifacts.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

// Chunk i of an object holds its bytes from i * 1024 up to (i + 1) * 1024.
inline constexpr std::size_t CHUNK_SIZE = 1024;

struct ManifestChunkRequest {
    static constexpr MessageKind kind = MessageKind::ManifestChunkRequest;
    std::uint64_t session = 0;
    Hash manifest_hash{};
    std::uint32_t first = 0;  // first chunk index of the window
    std::uint32_t mask = 0;   // bit i asks for chunk first + i
    friend bool operator==(const ManifestChunkRequest&, const ManifestChunkRequest&) = default;
};

struct ManifestChunk {
    static constexpr MessageKind kind = MessageKind::ManifestChunk;
    std::uint64_t session = 0;
    Hash manifest_hash{};
    std::uint32_t chunk = 0;
    std::vector<std::uint8_t> data;  // 1..1024 bytes
    friend bool operator==(const ManifestChunk&, const ManifestChunk&) = default;
};

struct ArtifactRequest {
    static constexpr MessageKind kind = MessageKind::ArtifactRequest;
    std::uint64_t session = 0;
    // Absent asks for the provider's published artifact.
    std::optional<Hash> hash;
    friend bool operator==(const ArtifactRequest&, const ArtifactRequest&) = default;
};

struct ArtifactOffer {
    static constexpr MessageKind kind = MessageKind::ArtifactOffer;
    std::uint64_t session = 0;
    Hash hash{};
    std::uint32_t length = 0;  // 0: the provider does not publish it
    friend bool operator==(const ArtifactOffer&, const ArtifactOffer&) = default;
};

struct ArtifactChunkRequest {
    static constexpr MessageKind kind = MessageKind::ArtifactChunkRequest;
    std::uint64_t session = 0;
    Hash hash{};
    std::uint32_t first = 0;
    std::uint32_t mask = 0;
    friend bool operator==(const ArtifactChunkRequest&, const ArtifactChunkRequest&) = default;
};

struct ArtifactChunk {
    static constexpr MessageKind kind = MessageKind::ArtifactChunk;
    std::uint64_t session = 0;
    Hash hash{};
    std::uint32_t chunk = 0;
    std::vector<std::uint8_t> data;  // 1..1024 bytes, the rest of the message
    friend bool operator==(const ArtifactChunk&, const ArtifactChunk&) = default;
};

DecodeStatus read_payload(ReadCursor& in, ManifestChunkRequest& m);
DecodeStatus read_payload(ReadCursor& in, ManifestChunk& m);
DecodeStatus read_payload(ReadCursor& in, ArtifactRequest& m);
DecodeStatus read_payload(ReadCursor& in, ArtifactOffer& m);
DecodeStatus read_payload(ReadCursor& in, ArtifactChunkRequest& m);
DecodeStatus read_payload(ReadCursor& in, ArtifactChunk& m);

EncodeStatus write_payload(ByteWriter& out, const ManifestChunkRequest& m);
EncodeStatus write_payload(ByteWriter& out, const ManifestChunk& m);
EncodeStatus write_payload(ByteWriter& out, const ArtifactRequest& m);
EncodeStatus write_payload(ByteWriter& out, const ArtifactOffer& m);
EncodeStatus write_payload(ByteWriter& out, const ArtifactChunkRequest& m);
EncodeStatus write_payload(ByteWriter& out, const ArtifactChunk& m);

}  // namespace tovek::protocol
