#pragma once
// The native map container: an 80-byte header, a directory of 56-byte
// section entries sorted by identifier, and the section bodies end to end
// behind it. Every check runs in a fixed order and the first failing one
// decides the message, so a damaged file always reports the same fault.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "map/map_error.hpp"
#include "world/terrain.hpp"

namespace tovek::map {

enum class PayloadKind : std::uint8_t { DiskMap = 0, MapDescription = 1, WorldState = 2 };

// "TMAP", "TCTX" or "TSTA".
std::string_view payload_magic(PayloadKind kind) noexcept;

inline constexpr std::uint64_t kHeaderBytes = 80;
inline constexpr std::uint64_t kEntryBytes = 56;
inline constexpr std::uint16_t kContainerVersion = 12;
inline constexpr std::size_t kIdentifierBytes = 24;

struct NativeMapHeader {
    world::WorldBounds bounds;
    std::array<std::uint16_t, 3> chunk_size{};
    std::uint64_t section_count = 0;
};

// Header checks 1 to 4 (length, magic/version/flags, bounds, chunk sizes).
MapResult<NativeMapHeader> read_native_map_header(std::span<const std::uint8_t> payload, PayloadKind expected);

// The typed JSON sections of a map document, in identifier order.
enum class TypedSection : std::uint8_t {
    Generator,
    Hydrology,
    Info,
    Materials,
    ModData,
    Placement,
    Requirements,
    Scene,
    Sites,
};
// "tovek.info" and so on.
std::string_view typed_section_name(TypedSection section) noexcept;

enum class SectionRole : std::uint8_t { Geometry, Water, Typed, Editorial };

// One directory entry that passed the entry checks.
struct SectionDirectoryEntry {
    std::array<std::uint8_t, kIdentifierBytes> identifier{};
    std::uint64_t offset = 0;
    std::uint64_t stored_length = 0;
    std::uint64_t decoded_length = 0;
    std::uint8_t codec = 0;
    bool required = false;
    SectionRole role = SectionRole::Editorial;
    TypedSection typed = TypedSection::Info;  // meaningful for Typed only

    std::string_view name() const noexcept;
};

// The directory walk: which entry comes next, where its body must start and
// which identifier it must exceed.
class SectionCursor {
public:
    std::uint64_t section_count() const noexcept { return count_; }
    std::uint64_t next_index() const noexcept { return next_; }
    PayloadKind kind() const noexcept { return kind_; }
    bool walk_done() const noexcept { return next_ == count_; }

    // Entry checks 1 to 7 for the entry at the next index; on success the
    // walk moves past it.
    MapResult<SectionDirectoryEntry> next_entry(std::span<const std::uint8_t> payload);
    // End of the walk: no bytes after the last body.
    MapStatus finish(std::uint64_t payload_length) const;

private:
    friend MapResult<SectionCursor> read_section_directory(const NativeMapHeader&, std::uint64_t, PayloadKind);
    std::uint64_t count_ = 0;
    std::uint64_t next_ = 0;
    std::uint64_t expected_ = 0;
    std::array<std::uint8_t, kIdentifierBytes> previous_{};
    PayloadKind kind_ = PayloadKind::DiskMap;
};

// Layout rule 1: enough sections for the kind, and a directory that fits.
MapResult<SectionCursor> read_section_directory(const NativeMapHeader& header, std::uint64_t payload_length,
                                                PayloadKind kind);

// A decoded section body: borrowed from the payload (raw) or owned (LZ4).
class SectionBody {
public:
    static SectionBody borrowed(std::span<const std::uint8_t> bytes) noexcept {
        SectionBody b;
        b.view_ = bytes;
        return b;
    }
    static SectionBody owned(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size) noexcept {
        SectionBody b;
        b.view_ = {bytes.get(), size};
        b.owned_ = std::move(bytes);
        return b;
    }
    std::span<const std::uint8_t> bytes() const noexcept { return view_; }

private:
    SectionBody() = default;
    std::unique_ptr<std::uint8_t[]> owned_;
    std::span<const std::uint8_t> view_;
};

inline constexpr std::uint8_t kCodecRaw = 0;
inline constexpr std::uint8_t kCodecLz4 = 1;

// The codec rule of a section body: stored is exactly the stored bytes.
MapResult<SectionBody> decode_section_payload(std::span<const std::uint8_t> stored, std::uint64_t decoded_length,
                                              std::uint8_t codec);

// Whether a length pair is one the codec allows (stored != 0, and raw equal,
// or LZ4 shorter by at most a factor of 255).
bool codec_lengths_valid(std::uint64_t stored, std::uint64_t decoded, std::uint8_t codec) noexcept;

}  // namespace tovek::map
