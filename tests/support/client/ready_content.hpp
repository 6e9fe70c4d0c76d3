#pragma once
// Content whose preparation is complete at once: nothing is worked on, and
// what it hands over is what the test gave it.

#include <cstdint>
#include <memory>
#include <utility>

#include "client/presentation/content_install.hpp"
#include "client/service_factories.hpp"
#include "net/session/installable_content.hpp"

namespace tovek::test {

// A preparation that is complete at once and hands over `content`.
struct ReadyPreparation final : client::ContentPreparation {
    client::PreparedContent content;
    core::Result<bool> prepare(sim::Duration) override { return true; }
    core::Result<client::PreparedContent> take_result() override { return content; }
    sim::Duration work_time() const override { return {}; }
    sim::Duration longest_slice() const override { return {}; }
    std::uint64_t slices() const override { return 1; }
};

// Makes preparations that are complete at once, each handing over `content`
// under the identity it was made for.
inline client::ContentPreparationFactory content_ready_at_once(client::PreparedContent content = {}) {
    return [content = std::move(content)](net::InstallableContent, const net::Digest& identity,
                                          std::uint64_t) -> core::Result<std::unique_ptr<client::ContentPreparation>> {
        auto p = std::make_unique<ReadyPreparation>();
        p->content = content;
        p->content.identity = identity;
        return std::unique_ptr<client::ContentPreparation>(std::move(p));
    };
}

}  // namespace tovek::test
