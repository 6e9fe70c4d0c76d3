/*
 * Edits one line of text through a caret and an anchor, with the selection being whatever lies
 * between them. Typed text and deletions go through insert_text, which replaces the selection,
 * filters and limits what comes in, and leaves caret and anchor together after it. Key handling
 * either changes the selection first and then calls it, or works out a target offset for the
 * caret.
 */
#include "ui/text_editor.hpp"

#include <vector>

#include "defs/utf8.hpp"
#include "ui/text_segments.hpp"

namespace tovek::ui {

std::optional<std::size_t> text_field_limit(TextFieldKind kind) noexcept {
    switch (kind) {
        case TextFieldKind::Chat: return 240;
        case TextFieldKind::PlayerName: return 32;
        case TextFieldKind::Address: return 320;
        case TextFieldKind::CoordinatorKey: return 64;
        case TextFieldKind::ServerSearch: return 128;
        case TextFieldKind::MapExportFile:
        case TextFieldKind::ReplayFile: return 4096;
        case TextFieldKind::None:
        case TextFieldKind::ModSetting: break;
    }
    return std::nullopt;
}

// The ranges are the C0 controls, DEL with the C1 controls, the bidirectional embeddings and
// overrides, and the bidirectional isolates. Tab and line feed are in the first, so a pasted line
// break is dropped.
bool is_filtered_text_character(char32_t c) noexcept {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

namespace {

bool grapheme_is_filtered(std::string_view grapheme) {
    for (std::size_t at = 0; at < grapheme.size();) {
        const defs::utf8::Decoded d = defs::utf8::decode(grapheme, at);
        at += d.size;
        // A byte that is no character is as unsafe to show as a control.
        if (!d.valid || is_filtered_text_character(d.cp)) return true;
    }
    return false;
}

}  // namespace

std::size_t TextEditor::next_boundary(std::size_t position) const { return next_grapheme_boundary(text, position); }

std::size_t TextEditor::previous_boundary(std::size_t position) const {
    return previous_grapheme_boundary(text, position);
}

void TextEditor::set_text(std::string_view value) {
    text.assign(value);
    caret = anchor = text.size();
}

void TextEditor::insert_text(std::string_view inserted, std::size_t limit) {
    const std::size_t start = selection_start();
    const std::size_t end = selection_end();
    const std::size_t kept = text.size() - (end - start);
    // The selected bytes are about to go, so they count as room: 30 bytes with 4 selected and a
    // limit of 32 keep 26 and leave 6. Text already over the limit leaves 0 instead of wrapping
    // around.
    const std::size_t room = limit > kept ? limit - kept : 0;

    std::string accepted;
    const std::vector<std::size_t> bounds = grapheme_boundaries(inserted);
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const std::string_view grapheme = inserted.substr(bounds[i - 1], bounds[i] - bounds[i - 1]);
        if (grapheme_is_filtered(grapheme)) continue;
        // A filtered grapheme is skipped, but the first one that does not fit ends the insertion,
        // so no later, shorter one slips in behind a gap.
        if (accepted.size() + grapheme.size() > room) break;
        accepted.append(grapheme);
    }
    text.replace(start, end - start, accepted);
    caret = anchor = start + accepted.size();
}

bool TextEditor::handle_key(window::KeyCode key, bool shift, bool ctrl) {
    std::size_t target = 0;
    switch (key) {
        case window::KeyCode::KeyA:
            // Without Ctrl the key is left to the caller, which can insert it as typed text.
            if (!ctrl) return false;
            anchor = 0;
            caret = text.size();
            return true;
        case window::KeyCode::Backspace:
            // With nothing selected, the grapheme before the caret becomes the selection, and the
            // empty insertion removes it.
            if (caret == anchor) anchor = previous_boundary(caret);
            insert_text({}, kNoLimit);
            return true;
        case window::KeyCode::Delete:
            if (caret == anchor) anchor = next_boundary(caret);
            insert_text({}, kNoLimit);
            return true;
        case window::KeyCode::Home: target = 0; break;
        case window::KeyCode::End: target = text.size(); break;
        case window::KeyCode::ArrowLeft:
            // An unshifted arrow with a selection only collapses it to the side of the arrow.
            if (!shift && caret != anchor) {
                caret = anchor = selection_start();
                return true;
            }
            if (ctrl) {
                target = 0;
                // The last word start before the caret wins: spans starting at 0 and 4 with the
                // caret at 7 give 4. Without a word the target stays 0.
                for (const WordSpan& w : words(std::string_view(text).substr(0, caret))) {
                    if (w.start < caret) target = w.start;
                }
            } else {
                target = previous_boundary(caret);
            }
            break;
        case window::KeyCode::ArrowRight:
            if (!shift && caret != anchor) {
                caret = anchor = selection_end();
                return true;
            }
            if (ctrl) {
                const std::vector<WordSpan> after = words(std::string_view(text).substr(caret));
                // The spans count from the caret, so it is added back.
                target = after.empty() ? text.size() : caret + after.front().end;
            } else {
                target = next_boundary(caret);
            }
            break;
        default: return false;
    }
    caret = target;
    // With Shift the anchor stays behind, which extends the selection.
    if (!shift) anchor = target;
    return true;
}

}  // namespace tovek::ui
