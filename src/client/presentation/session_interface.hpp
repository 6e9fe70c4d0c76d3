#pragma once
// What the interface reads of the session's content, prepared once per
// content rather than per key or frame: the enabled modules' presentation
// merged (channels, commands, signals, the selection screens), the weapon
// table the tool keys pick from, and the roster in the interface's terms.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "defs/presentation.hpp"
#include "net/session/held_roster.hpp"
#include "ui/app_ports.hpp"
#include "ui/tool_keys.hpp"

namespace tovek::net {
class ClientSession;
}  // namespace tovek::net
namespace tovek::client {

class SessionInterface {
public:
    // Null without content.
    const defs::Presentation* presentation(const net::ClientSession& session);
    const ui::ToolTable* tools(const net::ClientSession& session);
    // Built again only when the session holds another roster than the one
    // it was built from; valid until then.
    std::span<const ui::RosterEntry> roster(const net::ClientSession& session);
    ui::Participation participation(const net::ClientSession& session) const;

private:
    void follow(const net::ClientSession& session);

    // The content these were built from: its composition (held, so a new
    // content never reuses its address) or, content staged without one,
    // its definition list.
    std::shared_ptr<const defs::ClientComposition> composition_;
    const void* definitions_ = nullptr;
    std::size_t definition_count_ = 0;
    bool built_ = false;
    std::optional<defs::Presentation> presentation_;
    std::optional<ui::ToolTable> tools_;
    std::vector<ui::RosterEntry> roster_;
    net::HeldRoster::Identity roster_of_;
};

}  // namespace tovek::client
