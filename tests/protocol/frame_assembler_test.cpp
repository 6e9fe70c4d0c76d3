// Splitting large messages into frame parts and reassembling them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "protocol/frame_assembler.hpp"
#include "wire_bytes.hpp"

namespace tovek::protocol::test {
namespace {

// A navigation state whose encoding is `subjects` × 48 + 44 bytes.
NavigationState navigation(std::uint32_t tick, std::size_t subjects, std::uint64_t session = 1) {
    NavigationState m{session, 2, tick, 3, 4, 5, {}, {}, {}};
    for (std::size_t i = 0; i < subjects; ++i) {
        // Ids start at 1 because a player id of 0 is refused and two players may not share an id.
        // The yaw comes from dequantise_yaw so that it survives encoding unchanged, which the
        // equality check on the reassembled message needs.
        m.subjects.push_back({SubjectKind::Player, false, i + 1, 4, world::Position{{1, 2, 3}, {}}, dequantise_yaw(7)});
    }
    return m;
}

// Splits a message and decodes the datagrams back into parts, so the tests feed the assembler what
// a receiver would see. Use it only for messages too large for one datagram: one sent whole
// decodes to its own type, and std::get then throws.
std::vector<FramePart> parts_of(const GameMessage& m) {
    auto datagrams = split_message(m);
    EXPECT_TRUE(datagrams.ok());
    std::vector<FramePart> parts;
    for (const auto& d : *datagrams) {
        auto decoded = decode_message(d, DATAGRAM_LIMIT);
        EXPECT_TRUE(decoded.ok());
        parts.push_back(std::get<FramePart>(*decoded));
    }
    return parts;
}

// Pending covers more than waiting for further parts: duplicates, late parts, older sequences and
// expired assemblies give it too. The counters tell these apart.
bool pending(const FrameResult& r) { return std::holds_alternative<frame_result::Pending>(r); }
// Gives nullopt for a pending result and for a completed message alike, so comparing it with an
// error fails in both cases.
std::optional<DecodeError> rejected(const FrameResult& r) {
    if (const auto* x = std::get_if<frame_result::Rejected>(&r)) return x->error;
    return std::nullopt;
}

TEST(FrameAssembler, SplitAtTheDatagramLimit) {
    // 44 + 23 × 48 = 1148 bytes: one datagram.
    auto one = split_message(navigation(1, 23));
    ASSERT_TRUE(one.ok());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].size(), 1148u);
    // 44 + 24 × 48 = 1196: parts of 1024 and 172 bytes carrying the header too.
    const auto parts = parts_of(navigation(1, 24));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].data.size(), 1024u);
    EXPECT_EQ(parts[1].data.size(), 172u);
    EXPECT_EQ(parts[1].offset, 1024u);
    EXPECT_EQ(parts[0].total, 1196u);
    EXPECT_EQ(parts[0].frame_class, FRAME_CLASS_NAVIGATION);
    // The tick given to navigation() becomes the sequence of the parts, which is how later tests
    // choose which message is newer.
    EXPECT_EQ(parts[0].sequence, 1u);
    // The first byte of the message's own header: the parts cut up the complete encoding, so the
    // joined bytes can go through the ordinary decoder.
    EXPECT_EQ(parts[0].data[0], 'T');

    // An axis value of 3 is out of range, so the encoding fails and the caller gets an error
    // instead of datagrams.
    EXPECT_EQ(split_message(ClientInput{.input = TickInput{.forward = 3}}).error().message(), "invalid outgoing packet");
    social::SystemLine line{std::string(240, 'x')};
    EXPECT_TRUE(split_message(Social{1, 2, social::Event{1, line}}).ok());
}

TEST(FrameAssembler, ReassemblesInAnyOrderExactlyOnce) {
    const NavigationState message = navigation(9, 200);
    // 44 + 200 × 48 = 9644 bytes, which makes nine parts of 1024 bytes and one of 428.
    auto parts = parts_of(message);
    ASSERT_GT(parts.size(), 5u);
    std::mt19937_64 rng(3);
    for (int round = 0; round < 50; ++round) {
        std::vector<FramePart> arrivals = parts;
        // The extra copies are drawn with replacement, so one part may arrive more than twice.
        for (int d = 0; d < 5; ++d) arrivals.push_back(parts[rng() % parts.size()]);
        std::shuffle(arrivals.begin(), arrivals.end(), rng);
        // A new assembler for each round: the message keeps sequence 9, and one that had completed
        // it would drop the next round's parts as late.
        FrameAssembler a;
        int completed = 0;
        for (const auto& p : arrivals) {
            auto r = a.assemble_frame(p, 10);
            // The message comes out on the arrival that fills the last gap. Copies arriving after
            // that must be pending, not a second message.
            if (const auto* m = std::get_if<GameMessage>(&r)) {
                ++completed;
                EXPECT_TRUE(std::get<NavigationState>(*m) == message);
            } else {
                EXPECT_TRUE(pending(r));
            }
        }
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(a.counters(FRAME_CLASS_NAVIGATION).completed, 1u);
    }
    // Without one part it never completes.
    FrameAssembler a;
    // The part left out is the first, which holds the message header.
    for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_TRUE(pending(a.assemble_frame(parts[i], 0)));
}

TEST(FrameAssembler, DuplicatesAndConflicts) {
    auto parts = parts_of(navigation(9, 40));
    ASSERT_EQ(parts.size(), 2u);
    FrameAssembler a;
    EXPECT_TRUE(pending(a.assemble_frame(parts[0], 0)));
    EXPECT_TRUE(pending(a.assemble_frame(parts[0], 0)));
    FramePart other = parts[0];
    // One changed bit makes the part contradict the bytes already held for the same range. It is
    // rejected, but the assembly survives with its first bytes, so the second part still completes
    // the message.
    other.data[100] ^= 1;
    EXPECT_EQ(rejected(a.assemble_frame(other, 0)), DecodeError::Invalid);
    auto r = a.assemble_frame(parts[1], 0);
    EXPECT_TRUE(std::holds_alternative<GameMessage>(r));
    // Late parts of a completed message are dropped.
    EXPECT_TRUE(pending(a.assemble_frame(parts[0], 0)));
    EXPECT_EQ(a.totals().rejected, 1u);
    // Five calls: the first part twice, the altered copy, the second part and the late first part.
    // Only the altered copy counts as rejected; a plain duplicate does not.
    EXPECT_EQ(a.totals().seen, 5u);
}

TEST(FrameAssembler, SequencesSessionsAndExpiry) {
    auto old_parts = parts_of(navigation(0xFFFFFFFF, 40));
    auto new_parts = parts_of(navigation(1, 40));
    FrameAssembler a;
    EXPECT_TRUE(pending(a.assemble_frame(old_parts[0], 0)));
    // Sequence 1 after 4,294,967,295 is newer: the old assembly is abandoned.
    EXPECT_TRUE(pending(a.assemble_frame(new_parts[0], 0)));
    EXPECT_EQ(a.counters(FRAME_CLASS_NAVIGATION).abandoned, 1u);
    EXPECT_TRUE(pending(a.assemble_frame(old_parts[1], 0)));  // older: dropped
    // Same sequence as the assembly in progress but session 99 instead of 1. The rejection must
    // leave the slot alone, since the matching second part completes it below.
    auto foreign = parts_of(navigation(1, 40, 99));
    EXPECT_EQ(rejected(a.assemble_frame(foreign[1], 0)), DecodeError::Invalid);
    // Taken at 120 ticks after the first part.
    EXPECT_TRUE(std::holds_alternative<GameMessage>(a.assemble_frame(new_parts[1], 120)));

    FrameAssembler b;
    EXPECT_TRUE(pending(b.assemble_frame(new_parts[0], 5)));
    EXPECT_TRUE(pending(b.assemble_frame(new_parts[1], 126)));  // 121 ticks: expired
    EXPECT_EQ(b.counters(FRAME_CLASS_NAVIGATION).expired, 1u);
    // The expired second part was not kept for a new assembly, otherwise this first part would
    // complete the message here.
    EXPECT_TRUE(pending(b.assemble_frame(new_parts[0], 126)));
    EXPECT_EQ(b.counters(FRAME_CLASS_NAVIGATION).completed, 0u);
}

TEST(FrameAssembler, LimitsAndMismatches) {
    auto parts = parts_of(navigation(9, 40));
    FrameAssembler a;
    // The limit is held against the announced total, 1964 bytes against 1963, so the first part is
    // refused before any more is collected.
    a.set_first_limit(parts[0].total - 1);
    EXPECT_EQ(rejected(a.assemble_frame(parts[0], 0)), DecodeError::Length);
    a.set_first_limit(BULK_LIMIT);

    // Parts announcing another sequence than the message they carry.
    FrameAssembler b;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        FramePart p = parts[i];
        // The message inside still says 9. The assembler can compare the two only after joining
        // and decoding, so the mismatch shows on the last part and not before.
        p.sequence = 10;
        EXPECT_TRUE(pending(b.assemble_frame(p, 0)));
    }
    FramePart last = parts.back();
    last.sequence = 10;
    EXPECT_EQ(rejected(b.assemble_frame(last, 0)), DecodeError::Invalid);

    // A non-part, and parts whose bytes are not a message.
    EXPECT_EQ(rejected(b.assemble_frame(Depart{1}, 0)), DecodeError::Invalid);
    FrameAssembler c;
    // Class 3, sequence 4, 1200 bytes in total: 1024 + 176. The sizes are consistent, so the zero
    // bytes are found not to be a message only once they are joined.
    const FramePart junk0{1, 2, 3, 4, 1200, 0, Bytes(1024, 0)}, junk1{1, 2, 3, 4, 1200, 1024, Bytes(176, 0)};
    EXPECT_TRUE(pending(c.assemble_frame(junk0, 0)));
    EXPECT_EQ(rejected(c.assemble_frame(junk1, 0)), DecodeError::Magic);

    // The class-3 limit: refused with the slot untouched.
    FrameAssembler d;
    d.set_objective_limit(0, 0, 0, 0);
    // With all counts zero only the fixed 45 bytes remain, so a part announcing 1200 is too long.
    EXPECT_EQ(d.second_limit(), 45u);
    EXPECT_EQ(rejected(d.assemble_frame(FramePart{1, 2, 3, 4, 1200, 0, Bytes(1024, 0)}, 0)), DecodeError::Length);
    EXPECT_EQ(d.counters(3).last_total, 0u);
}

TEST(FrameAssembler, LimitFormulas) {
    // The 2 shows that the two presence bits are rounded up separately: one team takes two bytes,
    // and nine teams take 2 × 2 = 4.
    EXPECT_EQ(objective_state_limit(1, 0, 0, 0), 45u + 86 + 2);
    EXPECT_EQ(objective_state_limit(9, 1, 1, 1), 45u + 86 * 9 + 4 + 41 + 37 + 40);
    // Two presence bits per team, rounded up to whole bytes.
    EXPECT_EQ(objective_state_limit(8, 0, 0, 0), 45u + 86 * 8 + 2);
    EXPECT_EQ(objective_state_limit(16, 0, 0, 0), 45u + 86 * 16 + 4);
    // The product would overflow 64 bits; the result has to stop at the cap, not wrap to a small
    // limit.
    EXPECT_EQ(objective_state_limit(UINT64_MAX, 0, 0, 0), BULK_LIMIT);
    EXPECT_EQ(frame_limit_for_capacity(0), 26'432u);
    // 163 bytes per unit of capacity on top of the fixed 26,432.
    EXPECT_EQ(frame_limit_for_capacity(100), 26'432u + 16'300u);
    // 26,432 + 65,535 × 163 would be 10,708,637, so the cap applies.
    EXPECT_EQ(frame_limit_for_capacity(65535), BULK_LIMIT);
}

TEST(FrameAssembler, ResetWorldKeepsTheSocialSlot) {
    social::Roster roster{5, {}, "Scores"};
    for (std::uint64_t id = 1; id <= 80; ++id) roster.entries.push_back({id, "player", 0, 1, 2, 50, true});
    auto roster_parts = parts_of(Social{1, 2, roster});
    auto nav_parts = parts_of(navigation(9, 40));
    // The test depends on the two messages using different classes, hence different slots that can
    // be half full at the same time.
    ASSERT_EQ(roster_parts[0].frame_class, FRAME_CLASS_ROSTER);
    FrameAssembler a;
    EXPECT_TRUE(pending(a.assemble_frame(roster_parts[0], 0)));
    EXPECT_TRUE(pending(a.assemble_frame(nav_parts[0], 0)));
    a.reset_world();
    for (std::size_t i = 1; i < roster_parts.size(); ++i) {
        auto r = a.assemble_frame(roster_parts[i], 0);
        if (i + 1 == roster_parts.size()) {
            EXPECT_TRUE(std::holds_alternative<GameMessage>(r));
        }
    }
    EXPECT_TRUE(pending(a.assemble_frame(nav_parts[1], 0)));  // its first part was forgotten
}

// A roster whose encoding is exactly `size` bytes: entries are added while
// they fit, then names grow a byte at a time.
Social roster_of_size(std::size_t size) {
    social::Roster roster{5, {}, "Scores"};
    // Encodes the roster as it stands at the call, since the lambda captures it by reference.
    const auto encoded = [&] {
        Bytes b;
        EXPECT_TRUE(encode_message(Social{1, 2, roster}, b, BULK_LIMIT).ok());
        return b.size();
    };
    // Stops on reaching or passing the size. The entry that overshoots is removed again; an exact
    // fit stays. The size must leave room for at least one entry, because the filler below needs a
    // name to extend.
    for (std::uint64_t id = 1; encoded() < size; ++id) roster.entries.push_back({id, "p", 0, 1, 2, 50, true});
    if (encoded() > size) roster.entries.pop_back();
    // Goes round the entries so that the filler is spread over the names instead of making one
    // very long.
    for (std::size_t i = 0; encoded() < size; i = (i + 1) % roster.entries.size()) roster.entries[i].name += 'x';
    EXPECT_EQ(encoded(), size);
    return Social{1, 2, roster};
}

TEST(FrameAssembler, SplitsIntoWholePartsAndAShortLastOne) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> parts;  // data bytes of each part; none: one datagram
    };
    // 1153 bytes is the largest message sent whole. An exact multiple such as 2048 gets no empty
    // part at the end, and 2049 ends in a part of a single byte.
    const Case cases[] = {
        {1153, {}}, {1154, {1024, 130}}, {2048, {1024, 1024}}, {2049, {1024, 1024, 1}}, {3000, {1024, 1024, 952}}};
    for (const Case& c : cases) {
        const Social message = roster_of_size(c.size);
        if (c.parts.empty()) {
            const auto datagrams = split_message(message);
            ASSERT_TRUE(datagrams.ok()) << c.size;
            ASSERT_EQ(datagrams->size(), 1u) << c.size;
            EXPECT_EQ((*datagrams)[0].size(), c.size);
            continue;
        }
        const auto parts = parts_of(message);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.size;
        FrameAssembler a;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].offset, i * 1024) << c.size;
            EXPECT_EQ(parts[i].total, c.size);
            EXPECT_EQ(parts[i].data.size(), c.parts[i]) << c.size << " part " << i;
            const FrameResult r = a.assemble_frame(parts[i], 0);
            if (i + 1 < parts.size()) {
                EXPECT_TRUE(pending(r)) << c.size << " part " << i;
            } else {
                ASSERT_TRUE(std::holds_alternative<GameMessage>(r)) << c.size;
                EXPECT_TRUE(std::get<Social>(std::get<GameMessage>(r)) == message) << c.size;
            }
        }
        EXPECT_EQ(a.counters(FRAME_CLASS_ROSTER).last_parts, c.parts.size());
        EXPECT_EQ(a.counters(FRAME_CLASS_ROSTER).last_total, c.size);
    }
}

TEST(FrameAssembler, APartOfAnUnknownClassCountsOnlyInTheTotals) {
    FrameAssembler a;
    // Built directly, because the decoder already refuses class 4 and such a part would not get
    // this far from bytes.
    EXPECT_EQ(rejected(a.assemble_frame(FramePart{1, 2, 4, 4, 1200, 0, Bytes(1024, 0)}, 0)), DecodeError::Invalid);
    EXPECT_EQ(a.totals().seen, 1u);
    EXPECT_EQ(a.totals().rejected, 1u);
    for (std::uint8_t c = 0; c < 4; ++c) {
        // The cast prints the class as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(a.counters(c).seen, 0u) << int{c};
        EXPECT_EQ(a.counters(c).rejected, 0u) << int{c};
    }
}

}  // namespace
}  // namespace tovek::protocol::test
