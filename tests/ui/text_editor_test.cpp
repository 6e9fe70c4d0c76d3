/*
 * Exercises an editor that keeps UTF-8 text with a caret and an anchor as byte offsets, the span
 * between them being the selection. The tests place both, send keys or insert text, and check what
 * is left. handle_key returns whether it took the key, even when nothing changed; characters come
 * in through insert_text, which replaces the selection and respects a byte limit.
 */
#include "ui/text_editor.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

using window::KeyCode;

TextEditor with(std::string_view text, std::size_t caret, std::size_t anchor) {
    TextEditor e;
    e.text = text;
    e.caret = caret;
    e.anchor = anchor;
    return e;
}

TEST(TextEditor, BackspaceRemovesAWholeGraphemeCluster) {
    // The accented cluster is 1 + 2 bytes long, so the text ends at offset 4 and a single
    // Backspace moves the caret to 1.
    TextEditor e = with("ae\u0301", 4, 4);  // e + combining acute
    EXPECT_TRUE(e.handle_key(KeyCode::Backspace, false, false));
    EXPECT_EQ(e.text, "a");
    EXPECT_EQ(e.caret, 1u);
    EXPECT_TRUE(e.handle_key(KeyCode::Delete, false, false));  // at the end: nothing
    EXPECT_EQ(e.text, "a");
    e.caret = e.anchor = 0;
    EXPECT_TRUE(e.handle_key(KeyCode::Backspace, false, false));  // at the start: nothing
    EXPECT_EQ(e.text, "a");
    EXPECT_TRUE(e.handle_key(KeyCode::Delete, false, false));
    EXPECT_EQ(e.text, "");
}

TEST(TextEditor, CtrlArrowsMoveByWords) {
    TextEditor e = with("abc def", 7, 7);
    // The steps build on each other. Moving left stops at the start of a word (4), moving right at
    // the end of one (3), and at either end of the text the key is still taken.
    const std::pair<KeyCode, std::size_t> steps[] = {
        {KeyCode::ArrowLeft, 4}, {KeyCode::ArrowLeft, 0}, {KeyCode::ArrowLeft, 0},
        {KeyCode::ArrowRight, 3}, {KeyCode::ArrowRight, 7}, {KeyCode::ArrowRight, 7},
    };
    for (const auto& [key, caret] : steps) {
        EXPECT_TRUE(e.handle_key(key, false, true));
        EXPECT_EQ(e.caret, caret);
        EXPECT_EQ(e.anchor, caret);
    }
}

TEST(TextEditor, ArrowsCollapseOrExtendTheSelection) {
    TextEditor e = with("hello", 4, 1);
    // Without shift the caret goes to the selection's lower edge, 1, and not one step left to 3.
    EXPECT_TRUE(e.handle_key(KeyCode::ArrowLeft, false, false));
    EXPECT_EQ(e.caret, 1u);
    EXPECT_EQ(e.anchor, 1u);
    e = with("hello", 1, 4);
    EXPECT_TRUE(e.handle_key(KeyCode::ArrowRight, false, false));
    EXPECT_EQ(e.caret, 4u);
    EXPECT_EQ(e.anchor, 4u);
    e = with("hello", 4, 1);
    EXPECT_TRUE(e.handle_key(KeyCode::ArrowLeft, true, false));
    EXPECT_EQ(e.caret, 3u);
    EXPECT_EQ(e.anchor, 1u);
    // With shift the anchor stays at 1 while the caret passes it, so the selection now covers 0 to
    // 1.
    EXPECT_TRUE(e.handle_key(KeyCode::Home, true, false));
    EXPECT_EQ(e.caret, 0u);
    EXPECT_EQ(e.anchor, 1u);
    EXPECT_TRUE(e.handle_key(KeyCode::End, false, true));
    EXPECT_EQ(e.caret, 5u);
    EXPECT_EQ(e.anchor, 5u);
}

TEST(TextEditor, SelectAllThenTypingReplacesEverything) {
    TextEditor e = with("old text", 2, 2);
    EXPECT_FALSE(e.handle_key(KeyCode::KeyA, false, false));
    EXPECT_TRUE(e.handle_key(KeyCode::KeyA, false, true));
    e.insert_text("new", 240);
    EXPECT_EQ(e.text, "new");
    EXPECT_EQ(e.caret, 3u);
    // These keys are left to the caller, and the text must not change.
    for (const KeyCode k : {KeyCode::ArrowUp, KeyCode::Enter, KeyCode::Tab, KeyCode::KeyW}) {
        EXPECT_FALSE(e.handle_key(k, false, false));
    }
    EXPECT_EQ(e.text, "new");
}

TEST(TextEditor, InsertionDropsUnsafeGraphemesAndStopsAtTheLimit) {
    struct Case {
        std::string before;
        std::string inserted;
        std::size_t limit;
        std::string after;
    };
    // The limit counts bytes of the finished text: 31 plus x just fills 32. Line breaks, control
    // characters, direction marks and invalid bytes are dropped while the text around them is
    // kept.
    const Case cases[] = {
        {std::string(31, 'n'), "\u00E9", 32, std::string(31, 'n')},  // a 2-byte character is refused whole
        {std::string(31, 'n'), "x", 32, std::string(31, 'n') + "x"},
        {"", "one\ntwo", 240, "onetwo"},
        {"", "a\u202Eb", 240, "ab"},
        {"", "a\u2067b\u0085c\x7f", 240, "abc"},
        {"", "abe\u0301", 3, "ab"},  // the cluster does not fit whole
        {"", "\xff" "ok", 240, "ok"},
    };
    for (const Case& c : cases) {
        TextEditor e = with(c.before, c.before.size(), c.before.size());
        e.insert_text(c.inserted, c.limit);
        EXPECT_EQ(e.text, c.after) << c.inserted;
        EXPECT_EQ(e.caret, c.after.size());
        EXPECT_EQ(e.anchor, c.after.size());
    }
}

TEST(TextEditor, FieldLimits) {
    EXPECT_EQ(text_field_limit(TextFieldKind::Chat), 240u);
    EXPECT_EQ(text_field_limit(TextFieldKind::PlayerName), 32u);
    EXPECT_EQ(text_field_limit(TextFieldKind::Address), 320u);
    EXPECT_EQ(text_field_limit(TextFieldKind::CoordinatorKey), 64u);
    EXPECT_EQ(text_field_limit(TextFieldKind::ServerSearch), 128u);
    EXPECT_EQ(text_field_limit(TextFieldKind::ReplayFile), 4096u);
    EXPECT_EQ(text_field_limit(TextFieldKind::MapExportFile), 4096u);
    // An empty result, not zero, marks a kind without a fixed limit.
    EXPECT_FALSE(text_field_limit(TextFieldKind::ModSetting));
    EXPECT_FALSE(text_field_limit(TextFieldKind::None));
}

}  // namespace
}  // namespace tovek::ui
