/*
 * Decides what keys, input method events and clipboard results do to the field being edited. A key
 * passes a chain of special cases (focus, submit, chat keys, clipboard) and reaches the editor
 * only if none of them takes it. Clipboard work has two steps that meet in the shared state:
 * clipboard_shortcut stores a result and a snapshot of the field, and apply_pending_text_edit
 * takes both out and edits only if the snapshot still matches. Code that changes the field in
 * between thereby cancels the edit.
 */
#include "ui/text_entry.hpp"

#include "defs/utf8.hpp"
#include "protocol/social_message.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_input.hpp"
#include "ui/coordinator_checks.hpp"
#include "ui/menu_entries.hpp"
#include "ui/text_entry_keys.hpp"

namespace tovek::ui {

namespace {

using window::KeyCode;

// Super counts as Control, so the shortcuts work with either modifier.
bool control_held(const AppContext& app) { return (app.state.modifiers & (kModifierControl | kModifierSuper)) != 0; }
bool shift_held(const AppContext& app) { return (app.state.modifiers & kModifierShift) != 0; }
bool is_enter(KeyCode k) { return k == KeyCode::Enter || k == KeyCode::NumpadEnter; }

std::optional<std::pair<ChatPosition, ChatPosition>> chat_selection_pair(const ChatLog& chat) {
    if (!chat.selection) return std::nullopt;
    return std::pair{chat.selection->anchor, chat.selection->focus};
}

// Records what a clipboard edit depends on: the screen, the text with caret and anchor, the
// composition and the chat selection. A new piece of state that such an edit relies on has to be
// added here and in snapshot_holds.
TextEditSnapshot snapshot(const AppContext& app, bool cut) {
    const InterfaceState& s = app.state;
    return TextEditSnapshot{chat_selection_pair(s.chat), s.edit.text, s.edit.caret, s.edit.anchor, s.edit.preedit,
                            s.selection_shown, s.screen, cut};
}

// The cut flag is not compared, as it tells what to do and not how the field looked.
bool snapshot_holds(const AppContext& app, const TextEditSnapshot& snap) {
    const InterfaceState& s = app.state;
    return snap.screen == s.screen && snap.text == s.edit.text && snap.caret == s.edit.caret &&
           snap.anchor == s.edit.anchor && snap.preedit == s.edit.preedit &&
           snap.chat_selection == chat_selection_pair(s.chat) && snap.selection_shown == s.selection_shown;
}

// Checks the text as typed, outer spaces included, but stores the trimmed name. A refused name
// leaves the screen open with a hint.
void submit_name(AppContext& app) {
    const std::string& typed = app.state.edit.text;
    // A name that is empty once trimmed is refused too: it would make every
    // later save of the settings fail.
    if (!protocol::is_display_text(typed, 32) || trim_white_space(typed).empty()) {
        app.state.hint_text = std::string(kEnterAName);
        return;
    }
    app.settings.name = trim_white_space(typed);
    // While a replay is viewed the session is not told the new name; the settings are saved either
    // way.
    if (!app.session.replay_viewed()) app.session.set_player_name(app.settings.name);
    save_settings_reporting(app);
    set_screen(app, Screen::Settings);
}

// The event keeps its defaults of a press in the game context, so this path must not be used for
// key releases.
void route_to_editor(AppContext& app, std::optional<KeyCode> key, std::optional<std::string> text, bool repeat) {
    const ActiveField field = active_text_field(app);
    TextEntryKey event;
    event.key = key;
    event.repeat = repeat;
    event.shift = shift_held(app);
    event.ctrl = control_held(app);
    event.typed = std::move(text);
    (void)route_text_entry_key(app.controls, app.state.edit, field.kind, field.limit, event);
}

}  // namespace

std::string take_chars(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    // Counts decoded characters and not bytes: n = 2 on "aé!" stops at offset 3, since "é" takes
    // two bytes. A shorter text is returned whole.
    for (std::size_t count = 0; at < text.size() && count < n; ++count) at += defs::utf8::decode(text, at).size;
    return std::string(text.substr(0, at));
}

void submit_text_screen(AppContext& app) {
    switch (app.state.screen) {
        case Screen::Game:
            // Enter in the server search only leaves the field. Otherwise the edited address is
            // handed over first, because the join request carries none itself.
            if (app.front_end.front_screen() == FrontScreen::Servers &&
                app.front_end.browser_focus() == kFocusServerSearch && !app.front_end.awaiting_session_view()) {
                app.front_end.leave_search_field();
            } else {
                app.front_end.set_kept_address(app.state.edit.text);
                app.front_end.request_join();
            }
            return;
        case Screen::ModText: app.front_end.commit_mod_text(); return;
        case Screen::MapExport: app.front_end.submit_map_export(); return;
        case Screen::ReplaySave:
        case Screen::ReplayOpen: app.front_end.submit_replay_file_name(); return;
        case Screen::CoordinatorAddress:
        case Screen::CoordinatorKey: commit_coordinator_field(app); return;
        case Screen::Chat: send_chat_input(app); return;
        case Screen::Name: submit_name(app); return;
        default: return;
    }
}

// The first matching case ends the event, so the order of the checks matters: the Ctrl cases of
// the chat must come before the plain Enter test, which does not look at Ctrl.
void handle_text_entry_key(AppContext& app, std::optional<KeyCode> key, std::optional<std::string> text,
                           bool repeat) {
    InterfaceState& s = app.state;
    const bool chat = s.screen == Screen::Chat;
    const bool ctrl = control_held(app);
    const bool shift = shift_held(app);
    // Without text focus the field takes no input. Chat paging still works, and a few navigation
    // keys bring the focus back without also moving the caret.
    if (!s.selection_shown) {
        if (!key) return;
        if (chat && (*key == KeyCode::PageUp || *key == KeyCode::PageDown)) {
            // A page is one row less than the visible rows and at least 1: 10 rows scroll by 9,
            // while 0 or 1 rows scroll by 1 instead of wrapping below zero.
            scroll_chat_history(s.chat, s.messages, *key == KeyCode::PageUp, std::max<std::uint64_t>(s.chat.rows, 2) - 1);
            return;
        }
        if (*key == KeyCode::Tab || *key == KeyCode::End || *key == KeyCode::Home || *key == KeyCode::ArrowDown ||
            *key == KeyCode::ArrowUp)
            give_text_focus(app);
        return;
    }
    if (key && chat && ctrl) {
        if (is_enter(*key)) {
            if (!repeat && s.edit.preedit.empty()) chat_channel_switch(app, !shift);
            return;
        }
        // Swallowed here, so that Ctrl+Tab neither completes nor reaches the editor.
        if (*key == KeyCode::Tab) return;
    }
    // During a composition Enter belongs to the input method, and submitting then would send the
    // text without the composed part. A held Enter must not submit again either.
    if (key && is_enter(*key) && !repeat && s.edit.preedit.empty()) {
        submit_text_screen(app);
        return;
    }
    if (key && chat && *key == KeyCode::Tab && !ctrl) {
        if (repeat) return;
        // Tab first tries a completion. Without a match it switches the channel, Shift reversing
        // the direction, and a returned string is shown as a message.
        CompletionResult result = complete_chat_input(app, shift);
        if (std::holds_alternative<CompletionNoMatch>(result)) {
            chat_channel_switch(app, !shift);
        } else if (auto* usage = std::get_if<std::string>(&result)) {
            s.messages.push_message(app.clock.now_monotonic(), *usage, kCommandHelpColour, s.messages.filter);
        }
        return;
    }
    if (key && chat && (*key == KeyCode::PageUp || *key == KeyCode::PageDown)) {
        scroll_chat_history(s.chat, s.messages, *key == KeyCode::PageUp, std::max<std::uint64_t>(s.chat.rows, 2) - 1);
        return;
    }
    if (key && chat && (*key == KeyCode::ArrowUp || *key == KeyCode::ArrowDown)) {
        recall_chat_history(app, *key == KeyCode::ArrowUp);
        return;
    }
    // These have to be caught before the editor route, which drops Ctrl combinations it does not
    // know.
    if (key && ctrl && (*key == KeyCode::KeyC || *key == KeyCode::KeyX || *key == KeyCode::KeyV)) {
        clipboard_shortcut(app, *key == KeyCode::KeyC   ? ClipboardAction::Copy
                                : *key == KeyCode::KeyX ? ClipboardAction::Cut
                                                        : ClipboardAction::Paste);
        return;
    }
    s.chat.clear_pointer_state();
    const bool address_field = s.screen == Screen::Game && app.front_end.front_screen() == FrontScreen::Direct &&
                               app.front_end.browser_focus() == kFocusDirectAddress &&
                               !app.front_end.awaiting_session_view();
    // Delete in the direct address field resets the whole editor, with caret, selection and
    // composition, and not just one grapheme.
    if (address_field && key == KeyCode::Delete) {
        s.edit = TextEditor{};
    } else {
        // Editing moves the caret or changes the text: a completion starts
        // afresh at the next Tab.
        route_to_editor(app, key, std::move(text), repeat);
    }
    app.front_end.apply_search_text();
}

void handle_ime(AppContext& app, const window::Ime& event) {
    if (!app.shell.window_focused() || app.state.overlay_open()) return;
    const ActiveField field = active_text_field(app);
    if (field.kind == TextFieldKind::None) return;
    switch (event.kind) {
        case window::Ime::Kind::Enabled: return;
        // Each event replaces the previous composition, which stays out of the text until a
        // commit.
        case window::Ime::Kind::Preedit: app.state.edit.preedit = take_chars(event.text, kMaxPreeditCharacters); return;
        case window::Ime::Kind::Commit:
            app.state.chat.clear_pointer_state();
            // A commit replaces the selection under the same filter and byte limit as typing, and
            // then the composition is dropped.
            app.state.edit.insert_text(event.text, field.limit);
            app.state.edit.preedit.clear();
            app.front_end.apply_search_text();
            return;
        case window::Ime::Kind::Disabled: app.state.edit.preedit.clear(); return;
    }
}

void clipboard_shortcut(AppContext& app, ClipboardAction action) {
    InterfaceState& s = app.state;
    std::string copied;
    if (action != ClipboardAction::Paste) {
        std::optional<std::string> chat_text;
        // Copy on the chat screen prefers a selection in the chat log; Cut looks only at the
        // field, since the log cannot be edited from here.
        if (action == ClipboardAction::Copy && s.screen == Screen::Chat) chat_text = s.chat.selection_text(s.messages);
        if (chat_text) {
            copied = *chat_text;
        } else {
            const std::size_t from = s.edit.selection_start();
            copied = s.edit.text.substr(from, s.edit.selection_end() - from);
        }
        // With nothing selected the system clipboard keeps its content.
        if (copied.empty()) return;
    } else {
        s.chat.clear_pointer_state();
    }
    // Taken after the pointer state is cleared for a paste, so that it records the state the later
    // comparison will see.
    TextEditSnapshot snap = snapshot(app, action == ClipboardAction::Cut);
    if (app.window == nullptr || s.clipboard.kind == ClipboardSlot::Kind::Unavailable) {
        s.hint_text = std::string(kClipboardUnavailable);
        return;
    }
    bool done = false;
    if (action == ClipboardAction::Paste) {
        if (auto pasted = app.window->clipboard_text()) {
            s.clipboard = ClipboardSlot{ClipboardSlot::Kind::Pasted, std::move(*pasted)};
            done = true;
        }
    } else if (app.window->set_clipboard_text(copied)) {
        s.clipboard = ClipboardSlot{ClipboardSlot::Kind::CopyDone, {}};
        done = true;
    }
    // An older waiting edit is dropped even if this operation failed, so its snapshot never pairs
    // with a newer result.
    s.pending_edit.reset();
    if (!done) {
        s.hint_text = std::string(kClipboardUnavailable);
        return;
    }
    s.pending_edit = std::move(snap);
    apply_pending_text_edit(app);
}

void apply_pending_text_edit(AppContext& app) {
    InterfaceState& s = app.state;
    const auto kind = s.clipboard.kind;
    if (kind == ClipboardSlot::Kind::Unavailable || kind == ClipboardSlot::Kind::Idle) return;
    // Result and snapshot are both taken out before any check, so a result is applied at most once
    // and a stale one is discarded. After a stale cut the text stays in the field although it was
    // copied.
    ClipboardSlot result = std::exchange(s.clipboard, ClipboardSlot{ClipboardSlot::Kind::Idle, {}});
    const std::optional<TextEditSnapshot> snap = std::exchange(s.pending_edit, std::nullopt);
    if (!snap || !snapshot_holds(app, *snap)) return;
    const ActiveField field = active_text_field(app);
    switch (result.kind) {
        case ClipboardSlot::Kind::CopyDone:
            // Inserting nothing deletes the cut selection. A plain copy only collapses the
            // selection to the caret.
            if (snap->cut) s.edit.insert_text({}, field.limit);
            s.edit.anchor = s.edit.caret;
            s.chat.clear_pointer_state();
            break;
        case ClipboardSlot::Kind::Pasted: s.edit.insert_text(result.text, field.limit); break;
        case ClipboardSlot::Kind::Failed: s.hint_text = std::move(result.text); break;
        default: break;
    }
    app.front_end.apply_search_text();
}

}  // namespace tovek::ui
