#include "ui/native_text.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

NativeWindowMessage key_down(std::uint64_t vk) { return {kMsgKeyDown, vk}; }
NativeWindowMessage chr(std::uint64_t u) { return {kMsgChar, u}; }

TEST(NativeText, PacketCharactersAreTakenAndReachTheNextDrain) {
    NativeTextBuffer b;
    EXPECT_FALSE(b.hook(key_down(kVirtualKeyPacket)));
    EXPECT_TRUE(b.hook(chr(0x41)));
    EXPECT_EQ(b.take(), "A");
    EXPECT_EQ(b.take(), "");
    // Ordinary typing passes untouched.
    EXPECT_FALSE(b.hook(key_down(0x41)));
    EXPECT_FALSE(b.hook(chr(0x61)));
    EXPECT_EQ(b.take(), "");
    // A key-up ends the packet; a system key-down of the packet key starts one.
    EXPECT_FALSE(b.hook({kMsgKeyUp, kVirtualKeyPacket}));
    EXPECT_FALSE(b.hook(chr(0x42)));
    EXPECT_FALSE(b.hook({kMsgSysKeyDown, 0x1234'0000 | kVirtualKeyPacket}));
    EXPECT_TRUE(b.hook({kMsgSysChar, 0xE9}));
    EXPECT_EQ(b.take(), "\xC3\xA9");
}

TEST(NativeText, SurrogatePairsJoinAndStrayHalvesAddNothing) {
    struct Case {
        std::vector<std::uint64_t> units;
        std::string text;
    };
    const Case cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},  // U+1F600
        {{0xDE00}, ""},                          // a low half alone
        {{0xD83D, 0x41}, "A"},                   // a high half dropped by another unit
        {{0xD83D, 0x1'0000, 0xDE00}, ""},        // a unit beyond 16 bits clears the waiting half
        {{0xD83D, 0xD83C, 0xDF0D}, "\xF0\x9F\x8C\x8D"},  // the later high half waits
    };
    for (const Case& c : cases) {
        NativeTextBuffer b;
        b.hook(key_down(kVirtualKeyPacket));
        for (const auto u : c.units) EXPECT_TRUE(b.hook(chr(u)));
        EXPECT_EQ(b.take(), c.text);
    }
    // A dead key and another message pass; an ordinary key-down clears the half.
    NativeTextBuffer b;
    b.hook(key_down(kVirtualKeyPacket));
    b.hook(chr(0xD83D));
    EXPECT_FALSE(b.hook({kMsgDeadChar, 0x5E}));
    b.hook(key_down(0x41));
    b.hook(key_down(kVirtualKeyPacket));
    b.hook(chr(0xDE00));
    EXPECT_EQ(b.take(), "");
}

TEST(NativeText, PendingTextIsCappedPerCharacterAndDroppedOnFocusLoss) {
    NativeTextBuffer b;
    b.hook(key_down(kVirtualKeyPacket));
    for (int i = 0; i < 1023; ++i) b.hook(chr('x'));
    ASSERT_EQ(b.pending().size(), 1023u);
    EXPECT_TRUE(b.hook(chr(0xE9)));  // two bytes: dropped, still taken
    EXPECT_EQ(b.pending().size(), 1023u);
    EXPECT_TRUE(b.hook(chr('y')));
    EXPECT_EQ(b.pending().size(), 1024u);
    EXPECT_EQ(b.pending().back(), 'y');
    EXPECT_FALSE(b.hook({kMsgKillFocus, 0}));
    EXPECT_EQ(b.take(), "");
    // Focus loss also ends the packet.
    EXPECT_FALSE(b.hook(chr('z')));
}

TEST(NativeText, InstallingLeavesTheWindowHookAsItIs) {
    window::MessageHook hook;
    const auto buffer = install_native_text_hook(hook);
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(static_cast<bool>(hook));
    EXPECT_EQ(buffer->take(), "");
}

}  // namespace
}  // namespace tovek::ui
