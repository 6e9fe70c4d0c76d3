// Outside text through the presentation and declaration text rules: the
// budget scan of a declaration's bytes, the event template grammar, role
// placeholders and the trimmed, bounded and usage text tests.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "defs/chat_commands.hpp"
#include "defs/declarations.hpp"
#include "defs/presentation_templates.hpp"
#include "defs/presentation_validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek::defs;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)check_declaration_budgets(text);
    (void)validate_event_template(text);
    (void)is_valid_sound_role(text);
    (void)is_valid_marker_role(text);
    const bool trimmed = is_trimmed_text(text);
    if (trimmed && text.empty()) __builtin_trap();
    (void)is_bounded_text(text, 64);
    ChatCommand command;
    command.name = "vote";
    const bool syntax = is_valid_command_syntax(command, text);
    if (syntax && !text.starts_with("/vote")) __builtin_trap();
    return 0;
}
