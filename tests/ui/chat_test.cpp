/*
 * Runs the chat screen, the name field and the chat log against a fixture whose session, window
 * and clipboard are fakes. The app from f.app() works on the fixture's own state, so a test sets
 * f.session or f.state directly, acts through a key, pointer, wheel or drawing function, and reads
 * the outcome back from f. Edits that use the clipboard pass through state.pending_edit and
 * state.clipboard, and apply_pending_text_edit puts a finished result into the field. Pointer
 * tests need an order: layout_chat_screen sets the rectangles, draw_chat_history then supplies the
 * clickable regions, and only after that can a press hit something.
 */
#include <gtest/gtest.h>

#include "support/ui/fake_ports.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_input.hpp"
#include "ui/chat_log.hpp"
#include "ui/chat_screen.hpp"
#include "ui/input_handlers.hpp"
#include "ui/text_entry.hpp"
#include "geometry_trace.hpp"

namespace tovek::ui {
namespace {

using testing::UiFixture;
using window::KeyCode;

// Sends one fresh key press through the text entry handler. The closing false is the auto-repeat
// flag, which the channel test sets to true by calling the handler itself. A missing key with a
// text stands for typed characters alone.
void press(AppContext& app, std::optional<KeyCode> key, std::optional<std::string> text = std::nullopt) {
    handle_text_entry_key(app, key, std::move(text), false);
}

// Presses Enter in four situations: during composition, with a session that refuses, with one that
// accepts, and on a blank line. The first three share the text "hello", so nothing may be lost
// before the line is really sent.
TEST(TextEntry, EnterWaitsForThePreeditAndBlankChatClosesUnsent) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    f.state.edit.set_text("hello");
    // "ka" is composed but not yet committed. Enter belongs to the input method at this point, so
    // the chat stays open and the session gets nothing.
    f.state.edit.preedit = "ka";
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.screen, Screen::Chat);
    EXPECT_TRUE(f.session.chats.empty());
    f.state.edit.preedit.clear();
    // A refused send must keep the screen and the text, so that the player can press Enter again
    // without retyping. The third press below does just that.
    f.session.accept_chat = false;
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.screen, Screen::Chat);
    EXPECT_EQ(f.state.hint_text, "Message queue is busy. Try again shortly.");
    EXPECT_EQ(f.state.edit.text, "hello");
    f.session.accept_chat = true;
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.screen, Screen::Game);
    ASSERT_EQ(f.session.chats.size(), 1u);
    // An accepted line also goes into sent_history, the list that ArrowUp walks through in the
    // channel test.
    EXPECT_EQ(f.state.sent_history.size(), 1u);

    open_chat(app, false);
    // Three spaces count as blank: the chat closes as after a send, but the session still has the
    // one line from before.
    f.state.edit.set_text("   ");
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.screen, Screen::Game);
    EXPECT_EQ(f.session.chats.size(), 1u);
}

TEST(TextEntry, NameScreenRefusesAndTrims) {
    UiFixture f;
    auto app = f.app();
    // One name for each reason to refuse: 33 bytes is one over the limit of 32, U+202E is a
    // control character that reverses the text direction, and the last has nothing left once
    // trimmed.
    for (const std::string& bad : {std::string(33, 'a'), std::string("a\u202Eb"), std::string("   ")}) {
        set_screen(app, Screen::Name);
        f.state.edit.set_text(bad);
        press(app, KeyCode::Enter);
        EXPECT_EQ(f.state.screen, Screen::Name) << bad;
        EXPECT_EQ(f.state.hint_text, "Enter a name (up to 32 UTF-8 bytes).");
    }
    // The loop left the Name screen open, so the good name goes straight in. It is trimmed before
    // use, and the same "Bob" must reach both the settings and the session.
    f.state.edit.set_text("  Bob  ");
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.screen, Screen::Settings);
    EXPECT_EQ(f.settings.name, "Bob");
    EXPECT_EQ(f.session.names, std::vector<std::string>{"Bob"});
}

TEST(TextEntry, PreeditKeepsSixtyFourCharacters) {
    UiFixture f;
    auto app = f.app();
    set_screen(app, Screen::Name);
    std::string long_text;
    for (int i = 0; i < 100; ++i) long_text += "\u00e9";
    handle_ime(app, window::Ime{window::Ime::Kind::Preedit, long_text, std::nullopt});
    EXPECT_EQ(f.state.edit.preedit.size(), 128u);
    // take_chars counts characters and never splits one: three characters of this text are four
    // bytes, since the third is two bytes long.
    EXPECT_EQ(take_chars("ab\u00e9c", 3), "ab\u00e9");
}

TEST(TextEntry, ClipboardResultsAndFailures) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    // Control stays down for the rest of the test, so KeyV and KeyX below are both shortcuts.
    f.state.modifiers = kModifierControl;
    // A paste stays within the chat's 240 bytes.
    (void)f.window.set_clipboard_text(std::string(300, 'x'));
    press(app, KeyCode::KeyV);
    EXPECT_EQ(f.state.edit.text.size(), 240u);

    // Cut deletes only after the copy succeeded.
    f.state.edit.set_text("abc");
    // set_text leaves the caret at the end, so an anchor at 0 selects the whole "abc". Without a
    // selection the cut would have nothing to lose and the check would prove nothing.
    f.state.edit.anchor = 0;
    f.window.fail_clipboard("no clipboard");
    press(app, KeyCode::KeyX);
    EXPECT_EQ(f.state.edit.text, "abc");
    EXPECT_EQ(f.state.hint_text, "Clipboard unavailable.");

    // A result that finds the field changed since its snapshot is dropped.
    f.state.pending_edit = TextEditSnapshot{std::nullopt, "abc", 3, 0, "", true, Screen::Chat, false};
    // Fills the slot by hand as a paste that has already finished, which lets the field change
    // between the snapshot and the apply. The snapshot has "abc", the field gets "abcd", so "zz"
    // must not be inserted.
    f.state.clipboard = ClipboardSlot{ClipboardSlot::Kind::Pasted, "zz"};
    f.state.edit.set_text("abcd");
    apply_pending_text_edit(app);
    EXPECT_EQ(f.state.edit.text, "abcd");
    // A dropped result still returns the slot to Idle, so it does not stay behind as a paste
    // waiting to be applied.
    EXPECT_EQ(f.state.clipboard.kind, ClipboardSlot::Kind::Idle);
}

// Control+X with a selection cuts it: the clipboard holds it and the field
// keeps the rest with the caret where the selection was; Control+C copies
// and collapses the selection to the caret, the text unchanged.
TEST(TextEntry, ACutRemovesTheSelectionAndACopyCollapsesIt) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    f.state.modifiers = kModifierControl;
    f.state.edit.set_text("hello world");
    f.state.edit.anchor = 0;
    // Bytes 0 to 6 are "hello " with its space, so "world" is left. Caret and anchor must both go
    // to 0, because the old caret of 6 would lie past the end of the five bytes that remain.
    f.state.edit.caret = 6;
    press(app, KeyCode::KeyX);
    EXPECT_EQ(f.window.clipboard_text().value(), "hello ");
    EXPECT_EQ(f.state.edit.text, "world");
    EXPECT_EQ(f.state.edit.caret, 0u);
    EXPECT_EQ(f.state.edit.anchor, 0u);

    // A backward selection, with the anchor after the caret: bytes 1 to 5 of "world" are "orld".
    // The copy must put the two ends in order first, and then collapse to the caret at 1, not to
    // the anchor at 5.
    f.state.edit.anchor = 5;
    f.state.edit.caret = 1;
    press(app, KeyCode::KeyC);
    EXPECT_EQ(f.window.clipboard_text().value(), "orld");
    EXPECT_EQ(f.state.edit.text, "world");
    EXPECT_EQ(f.state.edit.caret, 1u);
    EXPECT_EQ(f.state.edit.anchor, 1u);
    EXPECT_EQ(f.state.clipboard.kind, ClipboardSlot::Kind::Idle);
}

// Control+Enter on the chat switches the channel (Shift backwards) and sends
// nothing; a repeated key and a pending composition do not switch.
TEST(TextEntry, ControlEnterSwitchesTheChatChannel) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    // A team role makes channel 1 reachable. Without it the switch would skip that channel, as the
    // test of the channels shows.
    f.session.part = Participation::OnTeam;
    f.session.team = 1;
    open_chat(app, false);
    f.state.edit.set_text("hi");
    f.state.modifiers = kModifierControl;
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.chat_channel, 1);
    EXPECT_EQ(f.state.screen, Screen::Chat);
    EXPECT_TRUE(f.session.chats.empty());
    // Calls the handler directly to mark the press as a repeat. If repeats counted, holding
    // Control+Enter would run through the channels.
    handle_text_entry_key(app, KeyCode::Enter, std::nullopt, true);
    EXPECT_EQ(f.state.chat_channel, 1);
    f.state.edit.preedit = "ka";
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.chat_channel, 1);
    f.state.edit.preedit.clear();
    // From channel 1 the Shift variant goes back to 0. The line "hi" survives all these presses,
    // since switching never touches the text.
    f.state.modifiers = kModifierControl | kModifierShift;
    press(app, KeyCode::Enter);
    EXPECT_EQ(f.state.chat_channel, 0);
    EXPECT_EQ(f.state.edit.text, "hi");
}

TEST(TextEntry, WithoutFocusOnlyTheFocusKeysAct) {
    UiFixture f;
    auto app = f.app();
    set_screen(app, Screen::Name);
    f.state.edit.set_text("ab");
    // The caret sits between the two letters, so a Home that really moved it would show as 0.
    f.state.edit.caret = f.state.edit.anchor = 1;
    drop_text_focus(app);
    // Typed text is discarded without focus; it neither edits the field nor brings the focus back.
    press(app, std::nullopt, "z");
    EXPECT_EQ(f.state.edit.text, "ab");
    // Home is a focus key: the first press only gives the focus back, seen in selection_shown, and
    // leaves the caret at 1. Moving the caret would take another press.
    press(app, KeyCode::Home);
    EXPECT_TRUE(f.state.selection_shown);
    EXPECT_EQ(f.state.edit.caret, 1u);
}

// Adds a message in the open scope without a sender, stamped with the fake clock's time. The
// channel matters only to tests that set a filter.
void push_chat(UiFixture& f, std::string text, std::uint8_t channel = 0) {
    f.state.messages.push_message(f.clock.now_monotonic(), std::move(text), {1, 1, 1, 1},
                                  ChannelKey{kScopeOpen, 0, channel});
}

TEST(ChatLog, WrapsAtSpacesBeyondTheFirstThird) {
    UiFixture f;
    push_chat(f, "aaaaa bbbbb");
    push_chat(f, "aa aaaaaaaaaaa");
    ChatLog& chat = f.state.chat;
    // At scale 1 a narrow character is 8 pixels wide, so 64 pixels hold eight of them.
    chat.rewrap(f.state.messages, 64.0f, 1.0f);  // eight narrow characters
    ASSERT_EQ(chat.lines.size(), 4u);
    // A wrapped line is a start byte, an end byte and a message id, with the end excluded. The
    // first message breaks at its space at byte 5, and the next line starts at 6, so the space
    // belongs to neither.
    EXPECT_EQ(chat.lines[0], (WrappedLine{0, 5, 1}));
    EXPECT_EQ(chat.lines[1], (WrappedLine{6, 11, 1}));
    // A third of eight characters is about 2.7, so breaking at byte 2 would leave a line almost
    // empty. The line is cut at 8 instead, and the remaining six characters make the fourth line.
    EXPECT_EQ(chat.lines[2], (WrappedLine{0, 8, 2}));  // the space at 2 is in the first third
}

TEST(ChatLog, ScrolledBackTheBottomLineStaysAndNewLinesCount) {
    UiFixture f;
    for (int i = 0; i < 10; ++i) push_chat(f, "line " + std::to_string(i));
    ChatLog& chat = f.state.chat;
    // Four visible rows for ten messages, each one line long at this width, leave room to scroll
    // back.
    chat.rows = 4;
    chat.rewrap(f.state.messages, 400.0f, 1.0f);
    f.state.messages.scroll = 2;
    // The scroll counts lines up from the newest. With ten lines and a scroll of 2 the bottom row
    // shows index 10 - 1 - 2 = 7, which is size - 3.
    const WrappedLine bottom = chat.lines[chat.lines.size() - 3];
    for (int i = 0; i < 3; ++i) push_chat(f, "new");
    EXPECT_EQ(f.state.messages.unread, 3u);
    chat.rewrap(f.state.messages, 400.0f, 1.0f);
    // Three new lines make thirteen. For index 7 to stay at the bottom the scroll has to grow from
    // 2 to 5, as 13 - 1 - 5 = 7; a scroll left at 2 would let the text slide away under the
    // reader.
    EXPECT_EQ(chat.lines[chat.lines.size() - 1 - f.state.messages.scroll], bottom);
}

TEST(ChatLog, ScrolledBackTheScreenOffersTheLatestWithTheNewCount) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    for (int i = 0; i < 30; ++i) push_chat(f, "line " + std::to_string(i));
    draw2d::InterfaceGeometry at_bottom;
    layout_chat_screen(app);
    draw_chat_screen(app, at_bottom, false);
    EXPECT_EQ(testing::find_text(testing::trace(at_bottom), "Back to latest"), nullptr);
    // Scrolls before pushing, because messages are counted as new while the reader is away from
    // the bottom.
    f.state.messages.scroll = 2;
    for (int i = 0; i < 3; ++i) push_chat(f, "new");
    draw2d::InterfaceGeometry scrolled;
    // The scroll and the new messages came after the first layout, so the screen is laid out again
    // before it is drawn.
    layout_chat_screen(app);
    draw_chat_screen(app, scrolled, false);
    EXPECT_NE(testing::find_text(testing::trace(scrolled), "Back to latest \u2022 3 new"), nullptr);
}

TEST(ChatLog, SelectionJoinsMessagesAndClearsWhenTheFirstLeaves) {
    UiFixture f;
    for (int i = 1; i <= 12; ++i) push_chat(f, "message " + std::to_string(i));
    ChatLog& chat = f.state.chat;
    // Each end is a message id and a byte offset. From byte 5 "message 10" gives "ge 10", message
    // 11 comes whole, and the first three bytes of message 12 give "mes", joined by line breaks.
    chat.selection = ChatSelection{{10, 5}, {12, 3}};
    EXPECT_EQ(chat.selection_text(f.state.messages), "ge 10\nmessage 11\nmes");
    for (int i = 0; i < 62; ++i) push_chat(f, "later");  // the ring keeps ids 11 to 74
    // Message 10, where the selection starts, is no longer in the ring. The rewrap notices this
    // and drops the selection, which would otherwise point to text that cannot be read any more.
    chat.rewrap(f.state.messages, 400.0f, 1.0f);
    EXPECT_FALSE(chat.selection);
}

TEST(ChatLog, RewrappingOnlyNewMessagesGivesTheWholeWrap) {
    UiFixture f;
    // This log lives through all rounds and so builds on its earlier wrap, while the other is made
    // anew each round and has to wrap everything. Equal lines show that the shortcut neither keeps
    // lines of messages that left nor misses new ones.
    ChatLog& chat = f.state.chat;
    ChatLog whole;
    for (int round = 0; round < 5; ++round) {
        // 30 messages a round: the ring of 64 overflows from the third on.
        for (int i = 0; i < 30; ++i) push_chat(f, "m" + std::to_string(round) + " aaaa bbbbbbbb cc", i % 2);
        chat.rewrap(f.state.messages, 64.0f, 1.0f);
        whole = ChatLog{};
        whole.rewrap(f.state.messages, 64.0f, 1.0f);
        ASSERT_EQ(chat.lines, whole.lines) << "round " << round;
    }
    // Five rounds of 30 give ids up to 150. The ring holds the last 64, so the oldest line belongs
    // to 150 - 63 = 87.
    EXPECT_EQ(chat.lines.front().message, 150u - 63u);
    // Another filter (or width) wraps everything again.
    f.state.messages.filter = ChannelKey{kScopeOpen, 0, 1};
    chat.rewrap(f.state.messages, 64.0f, 1.0f);
    whole = ChatLog{};
    whole.rewrap(f.state.messages, 64.0f, 1.0f);
    EXPECT_EQ(chat.lines, whole.lines);
    // Each text has 19 characters and needs at least three lines of eight, so the full ring would
    // give 192 or more. Channel 1 has only every second message, and a smaller count proves that
    // the filter took effect.
    EXPECT_LT(chat.lines.size(), 64u * 3u);
}

TEST(ChatCompletion, PlayerNamesCycleInOrder) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    // The roster lists "bob2" first, yet "Bob" is offered first: candidates are sorted by name and
    // not kept in roster order. Both match the typed "Bo" because case is ignored.
    f.session.players = {{1, "bob2", 0}, {2, "Bob", 0}};
    open_chat(app, false);
    f.state.edit.set_text("hi Bo");
    EXPECT_TRUE(std::holds_alternative<CompletionHandled>(complete_chat_input(app, false)));
    EXPECT_EQ(f.state.edit.text, "hi Bob ");
    (void)complete_chat_input(app, false);
    // The second call replaces the name that the first one inserted. It does not take "Bob " as
    // new text to complete, so the cycle has to be remembered between calls.
    EXPECT_EQ(f.state.edit.text, "hi bob2 ");
    (void)complete_chat_input(app, true);
    // With true the cycle runs backwards, from "bob2" to "Bob" again.
    EXPECT_EQ(f.state.edit.text, "hi Bob ");
}

// A completion whose line would pass the chat's 240 bytes is not applied;
// one that fits exactly is.
TEST(ChatCompletion, ACompletionPastTheChatLimitIsNotApplied) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.players = {{1, "Bobby", 0}};
    open_chat(app, false);
    // "Bo" completes to "Bobby " (4 more bytes): 236 + 4 = 240 fits.
    f.state.edit.set_text(std::string(233, 'a') + " Bo");
    ASSERT_EQ(f.state.edit.text.size(), 236u);
    (void)complete_chat_input(app, false);
    EXPECT_EQ(f.state.edit.text, std::string(233, 'a') + " Bobby ");
    EXPECT_EQ(f.state.edit.text.size(), 240u);
    // One byte more than above: 237 + 4 = 241. The name is refused whole, not shortened to fit,
    // and the caret stays at the end.
    const std::string over = std::string(234, 'a') + " Bo";
    f.state.edit.set_text(over);
    (void)complete_chat_input(app, false);
    EXPECT_EQ(f.state.edit.text, over);
    EXPECT_EQ(f.state.edit.caret, over.size());
}

TEST(ChatPointer, RightClickCopiesASelectionElsePastes) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    (void)f.window.set_clipboard_text("there");
    f.state.edit.set_text("hi ");
    // Button 2 is the right one. The paste goes through the pending edit, hence the apply before
    // the field is checked.
    chat_pointer_pressed(app, 2);
    apply_pending_text_edit(app);
    EXPECT_EQ(f.state.edit.text, "hi there");
    // With text selected in the input the same click copies and keeps the text.
    f.state.edit.anchor = 0;
    f.state.edit.caret = 2;
    chat_pointer_pressed(app, 2);
    apply_pending_text_edit(app);
    EXPECT_EQ(f.state.edit.text, "hi there");
    // The clipboard had "there" until now, so finding "hi" shows that the click copied; the
    // unchanged text shows that it did not paste too.
    EXPECT_EQ(f.window.clipboard_text().value(), "hi");
}

TEST(ChatCompletion, CommandGetsASpaceAndItsUsage) {
    UiFixture f;
    auto app = f.app();
    f.session.session_presentation = defs::Presentation{};
    defs::ChatCommand cmd;
    cmd.name = "cmd";
    // The third value tells whether the argument may be left out. It decides the brackets in the
    // usage: <a> for a required one, [b] for an optional one.
    cmd.arguments = {defs::ChatArgument{"a", defs::ArgumentKind::Text, false, false, {}, std::nullopt},
                     defs::ChatArgument{"b", defs::ArgumentKind::Text, true, false, {}, std::nullopt}};
    f.session.session_presentation->commands = {cmd};
    open_chat(app, false);
    f.state.edit.set_text("/cmd");
    // The name is already complete, so Tab has only the space to add. The usage is then pushed to
    // the log as a message and not written into the input.
    press(app, KeyCode::Tab);
    EXPECT_EQ(f.state.edit.text, "/cmd ");
    ASSERT_FALSE(f.state.messages.messages.empty());
    EXPECT_EQ(f.state.messages.messages.entries().back().text, "/cmd <a> [b]");
}

// With a selection or a preedit in the input nothing is completed, so Tab
// does what it does without a match: a plain line switches channel, and a
// command with no argument yet shows its usage (no space is added, since
// the caret is not plainly at the end).
TEST(ChatCompletion, ASelectionOrPreeditCompletesNothingAndTabActsAsWithNoMatch) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.part = Participation::OnTeam;
    f.session.team = 1;
    f.session.players = {{1, "Bob", 0}};
    f.session.session_presentation = defs::Presentation{};
    defs::ChatCommand cmd;
    cmd.name = "cmd";
    cmd.arguments = {defs::ChatArgument{"a", defs::ArgumentKind::Text, false, false, {}, std::nullopt}};
    f.session.session_presentation->commands = {cmd};

    open_chat(app, false);
    f.state.chat_channel = 0;
    f.state.edit.set_text("hi Bo");
    f.state.edit.anchor = 3;  // "Bo" selected
    EXPECT_TRUE(std::holds_alternative<CompletionNoMatch>(complete_chat_input(app, false)));
    EXPECT_EQ(f.state.edit.text, "hi Bo");
    // The key takes the no-match path just checked, so it moves the channel from 0 to 1. The team
    // role set above is needed for this.
    press(app, KeyCode::Tab);
    EXPECT_EQ(f.state.edit.text, "hi Bo");
    EXPECT_EQ(f.state.chat_channel, 1);

    f.state.edit.set_text("hi Bo");
    f.state.edit.preedit = "b";
    EXPECT_TRUE(std::holds_alternative<CompletionNoMatch>(complete_chat_input(app, false)));
    EXPECT_EQ(f.state.edit.text, "hi Bo");

    f.state.edit.set_text("/cmd");
    f.state.edit.preedit.clear();
    f.state.edit.anchor = 0;
    // A result is not just handled or no match: it can also carry the usage as a string, which
    // leaves showing it to the caller. Here the whole "/cmd" is selected, so no space is added.
    const CompletionResult usage = complete_chat_input(app, false);
    ASSERT_TRUE(std::holds_alternative<std::string>(usage));
    EXPECT_EQ(std::get<std::string>(usage), "/cmd <a>");
    EXPECT_EQ(f.state.edit.text, "/cmd");
    // A preedit keeps even the usage back.
    f.state.edit.set_text("/cmd");
    f.state.edit.preedit = "x";
    EXPECT_TRUE(std::holds_alternative<CompletionHandled>(complete_chat_input(app, false)));
}

TEST(ChatChannels, TeamIsSkippedWithoutARoleAndHistoryIsPerTeam) {
    UiFixture f;
    auto app = f.app();
    open_chat(app, false);
    press(app, KeyCode::Tab);  // no match: the channel switches, past TEAM
    EXPECT_EQ(f.state.chat_channel, 0);

    f.session.phase = SessionState::Playing;
    f.session.part = Participation::OnTeam;
    f.session.team = 2;
    // Sends "on two" on channel 1 as a member of team 2. The history keeps the team with the line,
    // which the two lookups below depend on.
    f.state.chat_channel = 1;
    f.state.edit.set_text("on two");
    press(app, KeyCode::Enter);
    open_chat(app, false);
    f.state.chat_channel = 1;
    f.session.team = 1;
    // Puts the cursor one past the newest line that counts for this channel and team, so ArrowUp
    // steps back to the newest. Team 1 has sent nothing, so the field stays empty.
    f.state.history_cursor = count_channel_lines(app);
    press(app, KeyCode::ArrowUp);
    EXPECT_TRUE(f.state.edit.text.empty());
    f.session.team = 2;
    // The count depends on the team, so the cursor has to be set again after the change; now it
    // finds the one line of team 2.
    f.state.history_cursor = count_channel_lines(app);
    press(app, KeyCode::ArrowUp);
    EXPECT_EQ(f.state.edit.text, "on two");
}

TEST(ChatLayout, FeedRowsOfTheWorkedWindows) {
    UiFixture wide;
    auto a = wide.app();
    EXPECT_FLOAT_EQ(layout_chat_feed(a, false, 0).width, 828.8f);
    wide.shell.captured = false;
    UiFixture small(640, 360);
    auto b = small.app();
    // On the game screen the rows are 4 + 0 + 5 = 9. With the chat open there are 13 and messages
    // take 9 of them, which leaves 4 for the other two kinds.
    const ChatFeedLayout hud = layout_chat_feed(b, false, 0);
    EXPECT_EQ(hud.combat_rows, 4u);
    EXPECT_EQ(hud.element_rows, 0u);
    EXPECT_EQ(hud.message_rows, 5u);
    small.state.screen = Screen::Chat;
    const ChatFeedLayout chat = layout_chat_feed(b, false, 0);
    EXPECT_EQ(chat.combat_rows + chat.element_rows + chat.message_rows, 13u);
    EXPECT_EQ(chat.message_rows, 9u);
}

TEST(ChatPointer, ClickingASenderInsertsTheName) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    FeedMessage& m = f.state.messages.push_message(f.clock.now_monotonic(), "[ALL] Bob: hi", {1, 1, 1, 1},
                                                   ChannelKey{kScopeOpen, 0, 0});
    // Player 5, with the name at bytes 6 to 9 of the text: "[ALL] " is six bytes long and "Bob"
    // three. It is set through the returned reference before drawing, since drawing makes the
    // clickable region from it.
    m.sender = MessageSender{5, 6, 9};
    f.state.edit.set_text("hi ");
    layout_chat_screen(app);
    draw2d::InterfaceGeometry geometry;
    (void)draw_chat_history(app, geometry, ui_scale(app));
    ASSERT_FALSE(f.state.chat.regions.empty());
    const Rect name = f.state.chat.regions.back().rect;
    f.state.pointer = {name[0] + 1, name[1] + 1};
    f.state.pointer_inside = true;
    chat_pointer_pressed(app, 1);
    // A drag of more than 3·s pixels selects and inserts nothing.
    f.state.pointer[0] += 7.0f;
    chat_pointer_moved(app);
    // The name is inserted on release and not on press, because only then is it known whether the
    // press became a drag. The second press below does not move and so inserts "Bob ".
    chat_left_release(app);
    EXPECT_EQ(f.state.edit.text, "hi ");
    f.state.pointer = {name[0] + 1, name[1] + 1};
    chat_pointer_pressed(app, 1);
    chat_left_release(app);
    EXPECT_EQ(f.state.edit.text, "hi Bob ");
}

// Inside a command argument that takes a player, a click on a sender puts
// the roster's name of that player in place of the argument; a player who
// has left the roster changes nothing there.
TEST(ChatPointer, ClickingASenderInAPlayerArgumentTakesTheRosterName) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.session_presentation = defs::Presentation{};
    defs::ChatCommand kick;
    kick.name = "kick";
    kick.arguments = {defs::ChatArgument{"who", defs::ArgumentKind::Player, false, false, {}, std::nullopt},
                      defs::ChatArgument{"why", defs::ArgumentKind::Text, true, false, {}, std::nullopt}};
    f.session.session_presentation->commands = {kick};
    // The roster says "Bobby" where the message says "Bob", so the inserted text shows which of
    // the two was used.
    f.session.players = {RosterEntry{5, "Bobby", 0, false}};
    open_chat(app, false);
    FeedMessage& m = f.state.messages.push_message(f.clock.now_monotonic(), "[ALL] Bob: hi", {1, 1, 1, 1},
                                                   ChannelKey{kScopeOpen, 0, 0});
    m.sender = MessageSender{5, 6, 9};
    layout_chat_screen(app);
    draw2d::InterfaceGeometry geometry;
    (void)draw_chat_history(app, geometry, ui_scale(app));
    ASSERT_FALSE(f.state.chat.regions.empty());
    const Rect name = f.state.chat.regions.back().rect;
    // Presses and releases at one point inside the name, so it counts as a click and not as a
    // drag.
    const auto click_name = [&] {
        f.state.pointer = {name[0] + 1, name[1] + 1};
        f.state.pointer_inside = true;
        chat_pointer_pressed(app, 1);
        chat_left_release(app);
    };
    f.state.edit.set_text("/kick Bo");
    click_name();
    EXPECT_EQ(f.state.edit.text, "/kick Bobby ");
    // Player 5 is gone from the roster. The argument stays as typed and does not fall back on the
    // message's "Bob", which would name a player who is not there.
    f.session.players.clear();
    f.state.edit.set_text("/kick Bo");
    click_name();
    EXPECT_EQ(f.state.edit.text, "/kick Bo");
    // Outside the command the name is the message's.
    f.state.edit.set_text("hi ");
    click_name();
    EXPECT_EQ(f.state.edit.text, "hi Bob ");
}

// Shift with a press in the input moves the caret and keeps the anchor:
// the selection runs from the old anchor to the click.
TEST(ChatPointer, ShiftPressInTheInputExtendsTheSelection) {
    UiFixture f;
    auto app = f.app();
    open_chat(app, false);
    f.state.edit.set_text("hello");
    layout_chat_screen(app);
    // The rectangle is x, y, width and height, and it is valid only after the layout above.
    const Rect input = f.state.chat.input_rect;
    // Beyond the text's end: the caret goes to the end.
    f.state.pointer = {input[0] + input[2] - 1, input[1] + 1};
    f.state.pointer_inside = true;
    for (const bool shift : {false, true}) {
        // Both ends start at 2 in each round. A plain click takes both to 5, while Shift leaves
        // the anchor at 2 and so selects "llo".
        f.state.edit.anchor = f.state.edit.caret = 2;
        f.state.modifiers = shift ? kModifierShift : 0;
        chat_pointer_pressed(app, 1);
        chat_left_release(app);
        EXPECT_EQ(f.state.edit.caret, 5u) << shift;
        EXPECT_EQ(f.state.edit.anchor, shift ? 2u : 5u) << shift;
    }
}

// While the input method composes, no button does anything.
TEST(ChatPointer, APressWhileComposingDoesNothing) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    FeedMessage& m = f.state.messages.push_message(f.clock.now_monotonic(), "[ALL] Bob: hi", {1, 1, 1, 1},
                                                   ChannelKey{kScopeOpen, 0, 0});
    m.sender = MessageSender{5, 6, 9};
    (void)f.window.set_clipboard_text("there");
    f.state.edit.set_text("hi ");
    // With the anchor at 1 and the caret at 3, a press that acted would move at least one of them
    // or replace the selected text.
    f.state.edit.anchor = 1;
    f.state.edit.preedit = "ka";
    layout_chat_screen(app);
    draw2d::InterfaceGeometry geometry;
    (void)draw_chat_history(app, geometry, ui_scale(app));
    ASSERT_FALSE(f.state.chat.regions.empty());
    const Rect name = f.state.chat.regions.back().rect;
    const Rect input = f.state.chat.input_rect;
    f.state.pointer_inside = true;
    // Remembers the focus from before the presses, as a press on empty space could otherwise take
    // it away.
    const bool focused = f.state.selection_shown;
    struct Press {
        const char* where;
        std::array<float, 2> at;
        std::uint16_t button;
    };
    const Press presses[] = {
        {"a sender", {name[0] + 1, name[1] + 1}, 1},
        {"the input", {input[0] + 1, input[1] + 1}, 1},
        {"empty space", {1, 1}, 1},
        {"anywhere, right", {1, 1}, 2},
    };
    for (const Press& p : presses) {
        f.state.pointer = p.at;
        chat_pointer_pressed(app, p.button);
        // Release and apply run after each press, since inserting a name waits for the release and
        // a paste for the apply. Checking after the press alone would miss both.
        chat_left_release(app);
        apply_pending_text_edit(app);
        EXPECT_EQ(f.state.edit.text, "hi ") << p.where;
        EXPECT_EQ(f.state.edit.caret, 3u) << p.where;
        EXPECT_EQ(f.state.edit.anchor, 1u) << p.where;
        EXPECT_EQ(f.state.selection_shown, focused) << p.where;
        EXPECT_FALSE(f.state.chat.selection.has_value()) << p.where;
    }
    // A right click that copied the selection would have left "i " here.
    EXPECT_EQ(f.window.clipboard_text().value(), "there");
}

// Names, profile names and choices compare without case over all of
// Unicode; command names byte for byte with the lower-cased prefix.
TEST(ChatCompletion, CaseFoldsBeyondAsciiAndCommandsMatchTheLowerCasedPrefix) {
    struct Row {
        const char* typed;
        const char* completed;
    };
    for (const Row row : {Row{"hi \u00e9", "hi \u00c9lodie "}, Row{"hi \u00c9L", "hi \u00c9lodie "},
                          Row{"hi \u00f6s", "hi \u00d6sten "}, Row{"/Vo", "/vote "}, Row{"/VOTE", "/vote "}}) {
        // A fresh fixture for each row keeps the completion cycle of one row out of the next.
        UiFixture f;
        auto app = f.app();
        f.session.phase = SessionState::Playing;
        f.session.players = {{1, "\u00c9lodie", 0}, {2, "\u00d6sten", 0}, {3, "Ed", 0}};
        f.session.session_presentation = defs::Presentation{};
        defs::ChatCommand vote;
        vote.name = "vote";
        f.session.session_presentation->commands = {vote};
        open_chat(app, false);
        f.state.edit.set_text(row.typed);
        (void)complete_chat_input(app, false);
        EXPECT_EQ(f.state.edit.text, row.completed) << row.typed;
    }
    // Candidates sort without case: "\u00e9a" before "\u00c9mile".
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.players = {{1, "\u00c9mile", 0}, {3, "\u00e9a", 0}};
    open_chat(app, false);
    f.state.edit.set_text("hi \u00e9");
    (void)complete_chat_input(app, false);
    EXPECT_EQ(f.state.edit.text, "hi \u00e9a ");
}

// Scrolling the history with the wheel moves an existing selection's
// focus to the text now under the pointer.
TEST(ChatPointer, TheWheelCarriesTheSelectionsFocusWithTheScroll) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    open_chat(app, false);
    // Keeps the ids, because a selection refers to messages by id and not by row.
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(f.state.messages
                          .push_message(f.clock.now_monotonic(), "line " + std::to_string(i), {1, 1, 1, 1},
                                        ChannelKey{kScopeOpen, 0, 0})
                          .id);
    layout_chat_screen(app);
    const Rect area = f.state.chat.lines_rect;
    // The pointer over the start of the bottom row: the newest line.
    f.state.pointer = {area[0] + 1.0f, area[1] + area[3] - 4.0f};
    f.state.pointer_inside = true;
    // The selection ends on the newest line, which is the one under the pointer before the wheel
    // turns.
    f.state.chat.selection = ChatSelection{{ids[30], 0}, {ids[39], 0}};
    testing::RecordingActionHost host;
    InputTargets targets{host, {}};
    handle_mouse_wheel(app, targets, true);
    EXPECT_EQ(f.state.messages.scroll, 3u);
    ASSERT_TRUE(f.state.chat.selection.has_value());
    EXPECT_EQ(f.state.chat.selection->anchor, (ChatPosition{ids[30], 0}));
    EXPECT_EQ(f.state.chat.selection->focus, (ChatPosition{ids[36], 0}));
}

}  // namespace
}  // namespace tovek::ui
