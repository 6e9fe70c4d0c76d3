// Decode and encode cost of each message kind the codec reads, per message.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/frame_assembler.hpp"
#include "protocol/water_assembly.hpp"

namespace tovek::protocol {
namespace {

Hash filled(std::uint8_t b) {
    Hash h;
    h.fill(b);
    return h;
}

const world::Position HERE{{120, 40, -3000}, {0.5f, 0.25f, 0.75f}};

NavigationState navigation(std::size_t n) {
    NavigationState m{1, 2, 3, 4, 5, 6, {}, {}, {}};
    for (std::size_t i = 0; i < n; ++i) {
        // The multiplication is done in size_t and then cut to 16 bits, so the yaw wraps: subject
        // 65 gets 65000, subject 66 gets 66000 - 65536 = 464. Large subject counts still produce
        // valid input, with ids running from 1.
        m.subjects.push_back({SubjectKind::Player, false, i + 1, 5, HERE, dequantise_yaw(static_cast<std::uint16_t>(i * 1000))});
    }
    m.signals = {{7, 5, 1, HERE, 1, 100}};
    m.sensor_reports = {{HERE, 1, 100}};
    return m;
}

ObjectiveState objectives(std::size_t teams) {
    ObjectiveState m;
    m.session = 1;
    for (std::size_t i = 0; i < teams; ++i) {
        // The two presence lists run parallel to the teams, one entry for each, so all three have
        // to grow together.
        m.record.teams.push_back({1, 2, HERE, FlagState{HERE, 0, 30}});
        m.anchor_present.push_back(true);
        m.flag_present.push_back(true);
    }
    m.record.markers = {CaptureMarker{HERE, 0, 1, 5, false}};
    m.record.targets = {TargetState{HERE, 100}};
    return m;
}

social::Roster roster(std::size_t n) {
    social::Roster r{1, {}, "Scores"};
    for (std::uint64_t id = 1; id <= n; ++id) r.entries.push_back({id, "player name", 0, 1, 2, 50, true});
    return r;
}

// Sizes the state by its three counts. The magazine and reserve lists have 8 entries whatever the
// counts, so replicated(0, 0, 0) is the smallest sample but not an empty one.
ReplicatedState replicated(std::size_t players, std::size_t objects, std::size_t smoke) {
    ReplicatedState m;
    m.session = 1, m.tick = 3, m.revision = 6;
    m.own_body.position = HERE;
    m.combat.health = 50;
    m.combat.max_health = 100;
    m.combat.magazine.assign(8, 30);
    m.combat.reserve.assign(8, 90);
    for (std::size_t i = 0; i < players; ++i) {
        ReplicatedPlayer p;
        p.id = i + 1;
        p.position = HERE;
        p.yaw = 0.5f;
        m.players.push_back(p);
    }
    for (std::size_t i = 0; i < objects; ++i) {
        PlacedEquipment o;
        o.id = static_cast<std::uint32_t>(i);
        o.position = HERE;
        m.mines.push_back(o);
    }
    for (std::size_t i = 0; i < smoke; ++i) {
        // The 4096 bytes match 16 x 16 x 16, the extents given just before them, so the two have
        // to change together. Each record is filled with its own index.
        m.smoke.push_back(SmokeRecord{static_cast<std::uint32_t>(i), 1, HERE, 5, {0, 0, 0}, {16, 16, 16},
                                      std::vector<std::uint8_t>(4096, static_cast<std::uint8_t>(i))});
    }
    return m;
}

// One sample with the suffix its benchmarks are registered under. The name is a plain pointer, so
// it has to be a string literal or something else that lives as long.
struct Named {
    const char* name;
    GameMessage message;
};

// Builds the samples anew on each call. A number after the slash in a name is the size of the
// variable part, such as 1024 payload bytes or 16 subjects. Names should differ from one another,
// as they are all that separates two results of the same kind.
std::vector<Named> messages() {
    return {
        {"JoinRefused", JoinRefused{0x0123456789ABCDEF, 3}},
        {"ActionRequest", ActionRequest{1, 2, 3, 4, action::Fire{}, 1.5f, -0.25f, 1000, 5, 6}},
        {"ActionResult", ActionResult{1, 2, 3, ActionOutcome::Applied, 77, 2}},
        {"ManifestChunkRequest", ManifestChunkRequest{1, filled(0xAA), 32, 0xFFFFFFFF}},
        {"ManifestChunk/1024", ManifestChunk{1, filled(0xAA), 9, std::vector<std::uint8_t>(1024, 7)}},
        {"ArtifactRequest", ArtifactRequest{5, filled(1)}},
        {"ArtifactOffer", ArtifactOffer{5, filled(2), 4096}},
        {"ArtifactChunkRequest", ArtifactChunkRequest{5, filled(3), 64, 0xFFFFFFFF}},
        {"ArtifactChunk/1024", ArtifactChunk{5, filled(4), 3, std::vector<std::uint8_t>(1024, 0xFE)}},
        {"StatusRequest", StatusRequest{42}},
        {"StatusReply", StatusReply{42, ServerStatus{12, 32, true, "Harbour at night"}}},
        {"PathProbe", PathProbe{3, 4}},
        {"PathProbeReply", PathProbeReply{3, 4}},
        {"RouteQuery", RouteQuery{8, 0, 0xFFFFFFFF}},
        {"RouteHints/directory",
         RouteHints{8, 0, 2, RouteHint{route::Directory{"https://directory.example/servers/1", filled(9)}}}},
        {"RouteHints/ipv6",
         RouteHints{8, 1, 2, RouteHint{route::Ipv6{{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 443}}}},
        {"WaterAck", WaterAck{1, 2, 3, 4, 5, true}},
        {"TeamSignal", TeamSignal{1, 2, 3, 4, 5, signal_target::MapPoint{-3, 9, 0.5f, 0.25f}, 6, 7}},
        {"TeamSignalResult", TeamSignalResult{1, 2, 3, true}},
        {"JoinRequest", JoinRequest{1, 2, 3, 4}},
        {"WorldTransferRequest", WorldTransferRequest{1, 2, true, 3, 0xFFFFFFFF}},
        {"WorldTransferPart/1024", WorldTransferPart{1, 2, true, 7, std::vector<std::uint8_t>(1024, 3)}},
        {"LoadingAllowance", LoadingAllowance{1, 2, 3, 4, 5, 6}},
        {"ClientInput", ClientInput{1, 2, 3, 4, 5, 6, 7, TickInput{1, -1, true, false, true, false, false, {}, 9, 0.5f, -0.25f}, 8, 9, 10, 11}},
        {"Depart", Depart{42}},
        {"ServerClose", ServerClose{42, "server restarting for maintenance"}},
        {"EditRequest", EditRequest{1, 2, 3, true, 4, {-5, 6, -7}, 1.0f, 0.5f, 8, 9}},
        {"EditResult", EditResult{1, 2, 3, EditOutcome::Applied, 77}},
        {"TerrainChange", TerrainChange{1, 2, Change{5, 11, 10, {100, 20, 300}, Block{0x05000123, 4}, false}}},
        {"FramePart/1024", FramePart{1, 2, 0, 4, 4000, 0, std::vector<std::uint8_t>(1024, 5)}},
        {"WaterUpdate/1024", WaterUpdate{1, 2, 3, 4, 5, 4000, 1, std::vector<std::uint8_t>(1024, 1)}},
        {"NavigationState/16", navigation(16)},
        {"ObjectiveState/4", objectives(4)},
        {"Social/Chat", Social{1, 2, social::Request{3, 4, social::Chat{0, "anyone up for the east tower?"}}}},
        {"Social/FeedEvent", Social{1, 2, social::Event{3, social::FeedEvent{1, 0, 2, 3, 4, 1, std::nullopt, HERE, 100, "Ann", "Bo"}}}},
        {"Social/Roster/16", Social{1, 2, roster(16)}},
        {"Social/Ping", Social{1, 2, social::Ping{9}}},
        {"ReplicatedState/minimal", replicated(0, 0, 0)},
        {"ReplicatedState/64p+200o+4smoke", replicated(64, 200, 4)},
    };
}

void BM_Decode(benchmark::State& state, GameMessage message) {
    std::vector<std::uint8_t> wire;
    // Encoded once before the timed loop. A sample that exceeds the limit or breaks an encoding
    // rule is reported as an error, not timed as a decode of useless bytes.
    if (!encode_within_limit(message, wire).ok()) {
        state.SkipWithError("sample does not encode");
        return;
    }
    for (auto _ : state) {
        auto decoded = decode_message(wire, BULK_LIMIT);
        benchmark::DoNotOptimize(decoded);
    }
    // The rate counts encoded bytes, so kinds of different size can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
}

void BM_Encode(benchmark::State& state, GameMessage message) {
    std::vector<std::uint8_t> buffer;
    // Room for the largest message is reserved up front and the same buffer serves each iteration,
    // so writing up to BULK_LIMIT bytes into it needs no reallocation in the timed part.
    buffer.reserve(BULK_LIMIT);
    for (auto _ : state) {
        auto status = encode_within_limit(message, buffer);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Uses the size the last encode left in the buffer, which is why it is read after the loop.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

// Reassembly of a 1 MiB navigation state from its 1024 parts, decode included.
void BM_AssembleFrame1MiB(benchmark::State& state) {
    // Reckons with about 48 bytes for each subject: 1048576 / 48 gives 21845 subjects. The real
    // size follows from the encoding, so the number of parts comes from split_message.
    const NavigationState message = navigation((1 << 20) / 48);
    const auto datagrams = split_message(message);
    std::vector<GameMessage> parts;
    // The datagrams are decoded into parts before the timed loop. What is timed is putting them
    // together and decoding the finished message.
    for (const auto& d : *datagrams) parts.push_back(*decode_message(d, DATAGRAM_LIMIT));
    for (auto _ : state) {
        // A new assembler for each iteration, because the same parts with the same sequence are
        // fed in again and must not meet the state left by the previous round.
        FrameAssembler assembler;
        FrameResult last;
        for (const auto& p : parts) last = assembler.assemble_frame(p, 0);
        // Only the result of the last part is looked at. It must hold the complete message,
        // otherwise the loop measured an assembly that never finished.
        if (!std::holds_alternative<GameMessage>(last)) state.SkipWithError("not reassembled");
        benchmark::DoNotOptimize(last);
    }
    // Counts each part as 1024 bytes, the last one too, even if it is shorter.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (*datagrams).size() * 1024);
}
BENCHMARK(BM_AssembleFrame1MiB)->Unit(benchmark::kMicrosecond);

// One encoded class-0 part of a message announcing the largest total.
std::vector<std::uint8_t> class_zero_part(std::uint32_t sequence, std::uint32_t index) {
    // index counts parts while the field takes a byte offset: index 2 starts at 2 *
    // FRAME_PART_SIZE. The announced total is BULK_LIMIT whatever the number of parts that are
    // sent.
    FramePart part{1, 1, 0, sequence, static_cast<std::uint32_t>(BULK_LIMIT), index * FRAME_PART_SIZE,
                   std::vector<std::uint8_t>(FRAME_PART_SIZE, 0x5a)};
    std::vector<std::uint8_t> bytes;
    // There is no benchmark state here to report an error to, so a part that does not encode stops
    // the program before anything is measured.
    if (!encode_message(part, bytes, DATAGRAM_LIMIT).ok()) std::abort();
    return bytes;
}

// Received and assembled, per datagram: 1024 successive parts of one large
// message, the way a server sends one.
void BM_FramePartsOfOneMessage(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> datagrams;
    // One sequence with rising index, so each datagram extends the same message without gaps.
    for (std::uint32_t i = 0; i < 1024; ++i) datagrams.push_back(class_zero_part(1, i));
    for (auto _ : state) {
        FrameAssembler assembler;
        for (const auto& d : datagrams) {
            // Decoding the datagram is inside the timed part here, unlike in BM_AssembleFrame1MiB,
            // so the figure covers the whole path from received bytes to the assembler's answer.
            auto r = assembler.assemble_frame(*decode_message(d, DATAGRAM_LIMIT), 0);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_FramePartsOfOneMessage)->Unit(benchmark::kMicrosecond);

// The same number of datagrams from a hostile server: each one opens a new
// sequence announcing 4 MiB and sends its first part only.
void BM_FramePartFloodOfNewSequences(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> datagrams;
    // The sequence rises and the index stays 0, so no message gets a second part and each datagram
    // brings the assembler a sequence it has not met.
    for (std::uint32_t i = 0; i < 1024; ++i) datagrams.push_back(class_zero_part(i + 1, 0));
    for (auto _ : state) {
        FrameAssembler assembler;
        for (const auto& d : datagrams) {
            auto r = assembler.assemble_frame(*decode_message(d, DATAGRAM_LIMIT), 0);
            benchmark::DoNotOptimize(r);
        }
    }
    // The same item count as in BM_FramePartsOfOneMessage, so the two rates can be set side by
    // side for each datagram.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_FramePartFloodOfNewSequences)->Unit(benchmark::kMicrosecond);

// Yields side x side columns with one region each, every region one cell wide in x and z. The
// columns come out ordered by x first, then z.
WaterPayload water_payload(std::uint64_t side) {
    WaterPayload p;
    for (std::uint64_t x = 0; x < side; ++x) {
        for (std::uint64_t z = 0; z < side; ++z) {
            world::WaterRegion r;
            r.x0 = x, r.z0 = z, r.x1 = x + 1, r.z1 = z + 1;
            r.bottom = 3;
            // Runs from 868 to 917. At x = 7, z = 8 it is 868 + 56 % 50 = 874. The varying part
            // keeps the columns from all being alike.
            r.top = 3 * 256 + 100 + (x * z) % 50;
            r.style.opacity = 200;
            p.columns.push_back({x, z, {r}});
        }
    }
    return p;
}

// Decoding a form-1 payload of 128 x 128 columns (about 930 KB of body).
void BM_DecodeWaterPayload(benchmark::State& state) {
    const auto body = encode_water_body(water_payload(128));
    const auto payload = compress_water_body(body);
    // The 128 x 128 columns have to lie inside this extent, and 0 to 127 fits within 256 on both
    // axes.
    const WorldExtent extent{256, 64, 256};
    for (auto _ : state) {
        auto p = decode_water_payload(payload, extent);
        if (!p.ok()) state.SkipWithError("payload refused");
        benchmark::DoNotOptimize(p);
    }
    // Counts the bytes of the uncompressed body, so the rate tells how fast water data comes out,
    // not how fast the compressed payload is read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeWaterPayload)->Unit(benchmark::kMicrosecond);

// Initialising this constant registers a decode and an encode benchmark for each sample during
// static initialisation, before main runs. The value true only gives the lambda something to
// return. The vector from messages() lives until the loop ends, and each registration keeps its
// own copy of the message.
const bool registered = [] {
    for (auto& m : messages()) {
        benchmark::RegisterBenchmark((std::string("BM_Decode/") + m.name).c_str(), BM_Decode, m.message);
        benchmark::RegisterBenchmark((std::string("BM_Encode/") + m.name).c_str(), BM_Encode, m.message);
    }
    return true;
}();

}  // namespace
}  // namespace tovek::protocol
