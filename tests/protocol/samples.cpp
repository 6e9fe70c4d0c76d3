#include "samples.hpp"

#include "wire_bytes.hpp"

namespace tovek::protocol::test {
namespace {

ActionRequest action_request(Action action, float yaw = 0.0f, float pitch = 0.0f) {
    return ActionRequest{0x1122334455667788, 7, 42, 3, action, yaw, pitch, 123456, 9, 10};
}

TeamSignal team_signal(SignalTarget target) { return TeamSignal{99, 4, 17, 2, 5, target, 1, 2}; }

}  // namespace

std::vector<Sample> samples() {
    route::Directory longest{"https://" + std::string(504, 'x'), filled(0x5A)};
    return {
        {"ManifestChunkRequest", ManifestChunkRequest{1, filled(0xAA), 32, 0xFFFFFFFF}, 55},
        {"ManifestChunk 1", ManifestChunk{1, filled(0xAA), 0, {0x42}}, 54},
        {"ManifestChunk 1024", ManifestChunk{1, filled(0xAA), 9, std::vector<std::uint8_t>(1024, 7)}, 1077},
        {"ArtifactRequest without hash", ArtifactRequest{5, std::nullopt}, 16},
        {"ArtifactRequest with hash", ArtifactRequest{5, filled(0x01)}, 48},
        {"ArtifactOffer", ArtifactOffer{5, filled(0x02), 0}, 51},
        {"ArtifactChunkRequest", ArtifactChunkRequest{5, filled(0x03), 64, 0x80000001}, 55},
        {"ArtifactChunk 1", ArtifactChunk{5, filled(0x04), 3, {9}}, 52, true},
        {"ArtifactChunk 1024", ArtifactChunk{5, filled(0x04), 3, std::vector<std::uint8_t>(1024, 0xFE)}, 1075,
         true},
        {"StatusRequest", StatusRequest{0xDEADBEEFCAFEF00D}, 15},
        {"StatusReply", StatusReply{77, ServerStatus{8, 8, true, "Harbour \xE2\x80\x94 night"}}, 21 + 17},
        {"StatusReply longest map", StatusReply{77, ServerStatus{0, 1, false, std::string(128, 'm')}}, 149},
        {"PathProbe", PathProbe{3, 0xFFFFFFFFFFFFFFFF}, 23},
        {"PathProbeReply", PathProbeReply{3, 12}, 23},
        {"RouteQuery", RouteQuery{8, 32, 0xFFFFFFFF}, 21},
        {"RouteHints none", RouteHints{8, 0, 0, std::nullopt}, 19},
        {"RouteHints ipv4", RouteHints{8, 0, 3, RouteHint{route::Ipv4{{10, 0, 0, 1}, 27777}}}, 26},
        {"RouteHints ipv6",
         RouteHints{8, 2, 3, RouteHint{route::Ipv6{{0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 443}}},
         38},
        {"RouteHints shortest directory", RouteHints{8, 584, 585, RouteHint{route::Directory{"https://", filled(1)}}},
         62},
        {"RouteHints longest directory", RouteHints{8, 1, 2, RouteHint{longest}}, 566},
        {"ActionRequest SelectTool", action_request(action::SelectTool{254}), 47},
        {"ActionRequest Fire", action_request(action::Fire{}, 3.1415927f, -1.54f), 46},
        {"ActionRequest Reload", action_request(action::Reload{}), 46},
        {"ActionRequest ChooseWeapon", action_request(action::ChooseWeapon{0}), 47},
        {"ActionRequest Prime", action_request(action::Prime{}, -3.1415927f, 1.54f), 46},
        {"ActionRequest Use", action_request(action::Use{true}, 0.25f, -0.5f), 47},
        {"ActionRequest ChooseLoadout", action_request(action::ChooseLoadout{0xFFFF, 254}), 49},
        {"ActionRequest Detonate", action_request(action::Detonate{}), 46},
        {"ActionRequest Repair", action_request(action::Repair{}, 1.0f, 0.0f), 46},
        {"ActionResult", ActionResult{1, 2, 3, ActionOutcome::Reloading, 0xABCDEF01, 255}, 29},
        {"TeamSignal direction", team_signal(signal_target::Direction{-3.1415927f, 1.54f}), 43},
        {"TeamSignal map point", team_signal(signal_target::MapPoint{-5, 1LL << 40, 0.0f, 0.99999994f}), 59},
        {"TeamSignalResult", TeamSignalResult{1, 2, 3, true}, 24},
        {"WaterAck", WaterAck{1, 2, 3, 4, 0xFFFFFFFF, true}, 32},
        {"JoinRefused", JoinRefused{0x0123456789ABCDEF, 255}, 16},
    };
}

}  // namespace tovek::protocol::test
