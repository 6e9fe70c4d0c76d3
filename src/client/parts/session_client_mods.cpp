/*
 * Carries the player's client-mod policy through a join. The policy is checked, a resolver built
 * from it serves content resolution, and load() turns the resolved plan and objects into a running
 * host behind the session's interface. From then on events go in through dispatch(), while notices
 * and panel lines come out of the same wrapper. load() moves the plan out of the resolution, so
 * one resolution cannot be loaded twice.
 */
#include "client/parts/session_client_mods.hpp"

#include <utility>
#include <vector>

#include "client/parts/client_mod_resolver.hpp"
#include "net/content/content_resolution.hpp"
#include "net/session/log_line.hpp"
#include "modhost/client_mod_host.hpp"
#include "settings/client_policy_checks.hpp"

namespace tovek::client {

namespace {

// The sandbox seen through the session's interface: teams in, notices out.
class LoadedClientMods final : public net::ClientModHost {
public:
    LoadedClientMods(std::unique_ptr<modhost::ClientModHost> host, std::map<assets::ContentHash, assets::SharedBytes> code)
        : host_(std::move(host)), code_(std::move(code)) {}

    bool has_modules() const override { return running() > 0; }
    // A null host counts as zero running; the methods that pass events and lines on need a host,
    // which load() supplies.
    std::size_t running() const { return host_ ? host_->loaded_count() : 0; }

    std::optional<std::string> dispatch(const net::ClientModEvent& event) override {
        std::vector<modhost::PublicTeam> teams;
        teams.reserve(event.teams.size());
        for (const auto& t : event.teams) {
            // The packed colour splits into three bytes, highest first: 0x3366CC becomes 0x33,
            // 0x66, 0xCC. Bits above the low 24 are dropped.
            teams.push_back(modhost::PublicTeam{
                t.label,
                {static_cast<std::uint8_t>(t.colour >> 16), static_cast<std::uint8_t>(t.colour >> 8),
                 static_cast<std::uint8_t>(t.colour)},
                t.value});
        }
        // Ticks beyond the signed range stay at INT64_MAX; a plain cast would make 2^63 negative.
        const auto tick = static_cast<std::int64_t>(std::min<std::uint64_t>(event.tick, INT64_MAX));
        auto dispatched = host_->dispatch_client_event(std::move(teams), tick, event.phase);
        if (!dispatched.ok()) return dispatched.error().message();
        return std::nullopt;
    }

    std::vector<std::string> take_lines() override { return host_->take_notices(); }

    void copy_panel_lines(std::vector<net::ClientPanelLine>& out) const override {
        const auto& lines = host_->lines();
        // Resizing drops leftovers from a longer earlier list, and assign() can reuse the storage
        // of the strings that remain.
        out.resize(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out[i].text.assign(lines[i].text);
            out[i].upper = lines[i].slot == 0;
            out[i].rgb = lines[i].rgb;
        }
    }

private:
    std::unique_ptr<modhost::ClientModHost> host_;
    // The verified code the instances were built from.
    std::map<assets::ContentHash, assets::SharedBytes> code_;
};

}  // namespace

std::optional<std::string> SessionClientMods::validate() const {
    auto checked = settings::validate_client_policy(policy_);
    if (!checked.ok()) return checked.error().message();
    return std::nullopt;
}

std::shared_ptr<net::ClientModResolver> SessionClientMods::client_mods() const {
    return std::make_shared<PolicyClientMods>(policy_, offers_);
}

core::Result<std::unique_ptr<net::ClientModHost>> SessionClientMods::load(net::ResolvedContent& resolved) {
    // The spans built below view bytes held through this map. Moving a std::map hands over its
    // nodes, so the spans stay valid when the map goes into the wrapper.
    std::map<assets::ContentHash, assets::SharedBytes> code = resolved.content.objects;
    modhost::CodeMap spans;
    for (const auto& [hash, bytes] : code) {
        // A null entry cannot be dereferenced, so its hash is simply absent from the spans.
        if (bytes) spans.emplace(hash, std::span<const std::uint8_t>(*bytes));
    }
    // The plan moves into the host, which charges it for as long as it
    // keeps it: no copy, and the resolution's charge goes with it.
    resolved.plan_charge.release();
    auto host = modhost::ClientModHost::load(std::move(resolved.client_plan), policy_.grants, spans);
    if (!host.ok()) return core::fail(std::move(host).error());
    std::unique_ptr<net::ClientModHost> loaded = std::make_unique<LoadedClientMods>(std::move(*host), std::move(code));
    return loaded;
}

// The cast yields null for a null host and for any other implementation of the interface, and both
// count as zero.
std::size_t running_client_mods(const net::ClientModHost* host) {
    const auto* loaded = dynamic_cast<const LoadedClientMods*>(host);
    return loaded ? loaded->running() : 0;
}

std::vector<std::string> take_client_mod_notices(net::SessionRecord& record) {
    // The exchange leaves the record's list empty, so a notice is handed out once.
    std::vector<std::string> lines = std::exchange(record.mod_lines, {});
    for (std::string& line : lines) line = net::escape_log_text(line);
    return lines;
}

}  // namespace tovek::client
