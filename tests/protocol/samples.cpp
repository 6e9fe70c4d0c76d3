/*
 * Returns a fresh table of valid messages on each call of samples(), each with a name and an
 * encoded size written out as a number instead of asked of the codec. The helpers above it fill
 * the larger messages, and several share the position HERE. The round trip test encodes each
 * entry, checks its size and kind byte, then decodes it and expects an equal value. So a string or
 * list that changes here needs its size changed too, and a value the wire cannot hold exactly
 * makes the comparison fail. Many values sit at the edge of what the codec accepts, so both ends
 * of a range get exercised.
 */
#include "samples.hpp"

#include "wire_bytes.hpp"

namespace tovek::protocol::test {
namespace {

// The fields around the action are the same for every sample, so the sizes in the table differ
// only by what the action carries: 46 bytes for Reload with nothing, 47 for SelectTool with one
// byte, 49 for ChooseLoadout with three. The first number has eight different bytes, so a byte
// misplaced on one side of the codec changes the value.
ActionRequest action_request(Action action, float yaw = 0.0f, float pitch = 0.0f) {
    return ActionRequest{0x1122334455667788, 7, 42, 3, action, yaw, pitch, 123456, 9, 10};
}

// The target is the part that varies, with 35 bytes around it. A Direction is two floats, 35 + 8 =
// 43, and a MapPoint puts two 64-bit numbers before its two floats, 35 + 24 = 59.
TeamSignal team_signal(SignalTarget target) { return TeamSignal{99, 4, 17, 2, 5, target, 1, 2}; }

// The flags alternate, so encoder and decoder disagreeing on the order of two neighbours would
// change the result. 0x80000001 sets the highest and the lowest bit of a 32-bit number.
TickInput tick_input() { return TickInput{-1, 1, true, false, true, false, true, {1, 2, 3}, 0x80000001, 3.1415927f, -1.54f}; }

// The table uses this with an empty, a special and a plain block, and all three give 74 bytes:
// neither the block nor the collapsed flag alters the size.
Change change(Block block, bool collapsed = false) {
    return Change{1, 11, 10, {0xFFFFFFFFFFFFFFFF, 31, 16}, block, collapsed};
}

// Takes 36 bytes on the wire, three 64-bit cells and three floats, which is the 36 in the size
// sums below. The cells cover a negative number and one too large for 32 bits; 0.99999994 is the
// largest float below 1, the last offset before the next cell.
const world::Position HERE{{-5, 7, 1LL << 40}, {0.5f, 0.0f, 0.99999994f}};

NavigationState navigation() {
    // The fifth value is 4 here and absent in the smallest sample, yet both start from 44 bytes,
    // so an absent value still takes its room.
    NavigationState m{1, 2, 100, 3, 4, 5, {}, {}, {}};
    // Yaw is sent in quantised form, so the samples start from the two ends of the quantised
    // range, 0 and 65535. An arbitrary float could come back slightly changed and fail the
    // comparison.
    m.subjects = {{SubjectKind::Player, true, 77, 4, HERE, dequantise_yaw(0)},
                  {SubjectKind::Anchor, false, 4, 4, HERE, dequantise_yaw(65535)}};
    m.signals = {{8, 4, 0xFFFF, HERE, 90, 120}};
    m.sensor_reports = {{HERE, 99, 101}};
    return m;
}

ObjectiveState objectives() {
    ObjectiveState m;
    m.session = 1, m.epoch = 2, m.tick = 3;
    m.record.focus_team = 1;
    m.record.countdown = 3600;
    m.record.running = true;
    m.record.detail = ObjectiveDetail{7, 0xFFFFFFFF};
    // The two teams complement each other: the first leaves its own position empty and places its
    // flag, the second does the reverse. Together they take 2 * 86 bytes.
    m.record.teams = {TeamObjective{1, 2, {}, FlagState{HERE, 9, 0}}, TeamObjective{3, 4, HERE, FlagState{{}, 0, 7200}}};
    // One marker has both optional values and the other has neither, so both forms go through the
    // codec.
    m.record.markers = {CaptureMarker{HERE, 0, 1, 5, true}, CaptureMarker{HERE, std::nullopt, std::nullopt, 0, false}};
    m.record.supply_points = {SupplyPoint{HERE, true}};
    m.record.targets = {TargetState{HERE, 500}};
    // These lists run parallel to the teams above: entry 0 is false for the first team's empty
    // position, and flag_present is false for the second team, whose flag has none. Keep them in
    // step when a team changes.
    m.anchor_present = {false, true};
    m.flag_present = {true, false};
    return m;
}

// Shared by the session description, the observer view and the replicated state. It takes 76 bytes
// in each, whatever its values.
PlayerBody body() {
    PlayerBody b;
    b.position = HERE;
    // Both ends of the sway range; the session description tests show 1.5 refused.
    b.sway = {-1.0f, 1.0f};
    b.velocity = {341.01935f, -0.5f, 0.0f};
    b.step_offset = -1.0f;
    // The last float below two pi. The next one up, 6.2831855, is refused, so a phase must already
    // be wrapped.
    b.stride_phase = 6.2831850f;
    b.idle_phase = 0.0f;
    b.steady_time = 60.0f;
    b.grounded = true;
    b.swimming = true;
    return b;
}

SessionDescription description() {
    SessionDescription m;
    m.capacity = 65535;
    m.join_token = 1, m.session = 2, m.social_epoch = 3, m.epoch = 4, m.revision = 5, m.water_revision = 6;
    // The interest box is measured from world_min, not in world coordinates. On x the world spans
    // 100 - (-100) = 200, so an interest_max of 200 reaches the far edge although world_max is
    // 100. On y it ends at the full extent of 70, and on z it stops at 16 of 23.
    m.world_min = {-100, 0, 7};
    m.world_max = {100, 70, 30};
    m.interest_min = {16, 32, 0};
    m.interest_max = {200, 70, 16};
    m.early_state = true;
    m.description_hash = filled(1);
    m.snapshot_hash = filled(2);
    m.manifest_hash = filled(3);
    // Exactly 192 MiB, the largest length accepted. It needs the non-zero hash set above, because
    // a length and a hash are only valid together.
    m.manifest_length = 201'326'592;
    m.input_sequence = 0xFFFFFFFF;
    m.body = body();
    return m;
}

// Has to satisfy the rules between fields as well as each range: the id differs from the session
// number 1 used below, the subject is a player, and the link flag, the last two flags and the task
// all need alive to be true.
ObserverView observed() {
    ObservedPlayer p;
    p.id = 99;
    p.loadout = 7;
    // 254 is the highest link index, as 255 is refused.
    p.link = PlayerLink{254, true};
    p.body = body();
    p.yaw = -3.1415927f;
    p.pitch = 1.54f;
    p.team = 253;
    p.life = 65535;
    p.weapon = 254;
    p.stamp = 0xDEADBEEF;
    p.block_color = {1, 2, 3};
    p.alive = true;
    p.flags = {true, false, true, true, true};
    p.task_remaining = 1;
    p.task_total = 2;
    return ObserverView{1, 2, 3, ObservedSubject{ObservedSubject::Kind::Player, 0}, p};
}

// With rich false the message has its fixed part and empty lists, 204 bytes. With rich true it has
// at least one entry in each list filled below, 836 bytes. Both count as open-ended from byte 165
// on.
ReplicatedState replicated(bool rich) {
    ReplicatedState m;
    m.session = 1, m.epoch = 2, m.tick = 3, m.input_ack = 4, m.revision = 6, m.revision_floor = 5, m.in_play = true;
    m.own_body = body();
    m.combat.health = 3;
    m.combat.max_health = 9;
    if (!rich) return m;
    ReplicatedPlayer p;
    p.id = 7;
    p.position = HERE;
    m.players = {p};
    m.grenades = {ThrownGrenade{1, 2, 3, 4, HERE, {1.0f, 2.0f, 3.0f}, fuse::Armed{5, 9}, 4, std::nullopt}};
    const world::Position resting{{0, 5, 0}, {0.5f, 0.25f, 0.5f}};
    // The anchor names the cell below the resting one and a normal pointing up: {0, 4, 0} plus {0,
    // 1, 0} gives the resting cell {0, 5, 0}.
    m.mines = {PlacedEquipment{8, 2, 3, 4, resting, {}, 0.5f, Anchor{{0, 4, 0}, {0, 1, 0}}}};
    // The eight bytes at the end match the 2 x 2 x 2 size before them; change one and the other
    // has to follow.
    m.smoke = {SmokeRecord{9, 1, HERE, 30, {-4, 0, 4}, {2, 2, 2}, {9, 200, 31, 7, 250, 3, 77, 128}}};
    // The weather must exist before the lines below write through it.
    m.weather = WeatherState{};
    m.weather->duration = 600;
    // A magnitude of 2 to the 90th does not fit in 64 bits, so this shows that the wide offset
    // keeps its upper half and its sign.
    m.weather->cloud_offset = {-(core::i128{1} << 90), 12345};
    m.weather->fog_phases = {0.5f, 6.2831850f};
    TornadoRecord t;
    t.id = 3, t.travel_ticks = 600;
    t.start = world::Position{{0, 3, 0}, {0.5f, 0.0f, 0.5f}};
    t.target = world::Position{{40, 3, 9}, {0.5f, 0.0f, 0.5f}};
    m.tornadoes = {t};
    m.debris = {DebrisPiece{4, 0, 0x05000001, 2, HERE, {0.0f, -9.0f, 0.0f}}};
    m.water_flows = {WaterFlow{world::Position{{5, 10, 4}, {0.0f, 0.5f, 0.5f}}, world::Position{{5, 2, 4}, {0.5f, 0.0f, 0.5f}},
                               7, 1.0f, 9.8f, 0, {1, 2, 3}, 200}};
    return m;
}

}  // namespace

// Entries give name, message and size, then open_ended and fixed_fields where they apply. Text
// counts in UTF-8 bytes: the StatusReply map name is 17 because its dash takes three.
// ArtifactChunk relies on the default of 51 fixed bytes, so 1024 bytes of data give 1075. The two
// FrameParts share a total of 1154, 1024 bytes at offset 0 and 130 at offset 1024. Each kind
// listed in the coverage test needs an entry here.
std::vector<Sample> samples() {
    // The prefix has 8 characters, so the address is 512 long. The shortest directory sample has
    // the prefix alone and takes 62 bytes; 504 more give the 566 expected below.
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
        {"JoinRequest", JoinRequest{1, 2, 3, 4}, 39},
        {"ReplicatedState minimal", replicated(false), 204, true, 165},
        {"ReplicatedState", replicated(true), 836, true, 165},
        {"SessionDescription", description(), 334},
        {"ObserverView nobody", ObserverView{1, 2, 3, {}, std::nullopt}, 25},
        {"ObserverView team", ObserverView{1, 2, 3, {ObservedSubject::Kind::Team, 253}, std::nullopt}, 25},
        {"ObserverView sample", observed(), 25 + 119},
        {"NavigationState smallest", NavigationState{1, 2, 3, 4, std::nullopt, 5, {}, {}, {}}, 44},
        {"NavigationState", navigation(), 44 + 2 * 48 + 63 + 52, true, 38},
        {"ObjectiveState smallest", ObjectiveState{1, 2, 3, {}, {}, {}}, 39, true, 24},
        {"ObjectiveState", objectives(), 39 + 6 + 2 * 86 + 2 * 41 + 37 + 40 + 2, true, 24},
        {"Social SetName", Social{1, 2, social::Request{3, 4, social::SetName{" Pat "}}}, 20 + 9 + 2 + 5},
        {"Social Chat", Social{1, 2, social::Request{3, 4, social::Chat{2, "hi"}}}, 20 + 9 + 1 + 4},
        {"Social SelectTeam", Social{1, 2, social::Request{3, 4, social::SelectTeam{253}}}, 30},
        {"Social KeepTeam", Social{1, 2, social::Request{3, 4, social::KeepTeam{}}}, 29},
        {"Social CycleObserved", Social{1, 2, social::Request{3, 4, social::CycleObserved{true}}}, 30},
        {"Social Spectate", Social{1, 2, social::Request{3, 4, social::Spectate{}}}, 29},
        {"Social Reply", Social{1, 2, social::Reply{3, social::Result::Denied}}, 25},
        {"Social ChatLine",
         Social{1, 2, social::Event{3, social::ChatLine{9, "Sam", 1, std::nullopt, "go"}}}, 25 + 8 + 5 + 2 + 4},
        {"Social SystemLine", Social{1, 2, social::Event{3, social::SystemLine{"Round over"}}}, 25 + 12},
        {"Social FeedEvent",
         Social{1, 2, social::Event{3, social::FeedEvent{1, 0, 2, 3, 4, 5, 254, HERE, -7, "a", "bc"}}},
         25 + 4 + 1 + 2 + 16 + 2 + 36 + 4 + 3 + 4},
        {"Social Lightning", Social{1, 2, social::Event{3, social::Lightning{1, 2, 1, HERE, 1.0f}}}, 25 + 9 + 36 + 4},
        {"Social DamageFeedback",
         Social{1, 2, social::Event{3, social::DamageFeedback{1, 2, 3, 4, social::DamageDirection{15, true}}}},
         25 + 16},
        {"Social Ack", Social{1, 2, social::Ack{3}}, 24},
        {"Social Roster",
         Social{1, 2, social::Roster{3, {{1, "Ann", 0, 1, 2, 9999, true}, {2, "Bo", 255, 0, 0, std::nullopt, false}},
                                     "Scores"}},
         20 + 6 + 2 * 18 + 3 + 2 + 8, true, 26},
        {"Social Ping", Social{1, 2, social::Ping{3}}, 24},
        {"Social Pong", Social{1, 2, social::Pong{3}}, 24},
        {"WorldTransferRequest", WorldTransferRequest{1, 2, true, 3, 0xFFFFFFFF}, 28},
        {"WorldTransferPart 1", WorldTransferPart{1, 2, false, 0, {9}}, 27},
        {"WorldTransferPart 1024", WorldTransferPart{1, 2, true, 7, std::vector<std::uint8_t>(1024, 3)}, 1050},
        {"LoadingAllowance", LoadingAllowance{1, 2, 3, 4, 5, 6}, 47},
        {"ClientInput", ClientInput{1, 2, 3, 4, 5, 6, 7, tick_input(), 8, 9, 10, 11}, 91},
        {"Depart", Depart{0xFFFFFFFFFFFFFFFF}, 15},
        {"ServerClose", ServerClose{5, "maintenance \xE2\x80\x94 back soon"}, 17 + 25},
        {"ServerClose 512", ServerClose{5, std::string(512, 'r')}, 17 + 512},
        {"EditRequest", EditRequest{1, 2, 3, true, 4, {-5, 6, -7}, -3.1415927f, 1.54f, 8, 9}, 66},
        {"EditResult", EditResult{1, 2, 3, EditOutcome::Unavailable, 0xFFFFFFFFFFFFFFFF}, 32},
        {"TerrainChange empty", TerrainChange{1, 2, change(Block{}, true)}, 74},
        {"TerrainChange special", TerrainChange{1, 2, change(Block{0x03ABCDEF, 9})}, 74},
        {"TerrainChange plain", TerrainChange{1, 2, change(Block{0xF9000001, 0})}, 74},
        {"FramePart first", FramePart{1, 2, 3, 4, 1154, 0, std::vector<std::uint8_t>(1024, 5)}, 1056, true, 32},
        {"FramePart last", FramePart{1, 2, 0, 4, 1154, 1024, std::vector<std::uint8_t>(130, 5)}, 162, true, 32},
        {"WaterUpdate", WaterUpdate{1, 2, 3, 4, 4, 2500, 2, std::vector<std::uint8_t>(452, 1)}, 47 + 452, true, 47},
    };
}

}  // namespace tovek::protocol::test
