#include "net/loopback/hostile/hostile_server.hpp"

#include "protocol/codec.hpp"
#include "protocol/observer_view.hpp"

namespace tovek::test::hostile {

namespace {

// As many events as a client holds back waiting for a missing one.
constexpr std::size_t kEventsKept = 256;
// What a step may put into the client's receive buffer (it asks for 1 MiB,
// which Linux doubles): three quarters of it.
constexpr std::size_t kPacedBytesPerStep = 1'572'864;

}  // namespace

HostileServer::HostileServer(const Shape& shape, std::size_t n, const JoinFixture& fixture)
    : shape_(shape), n_(n), fixture_(fixture) {
    server_.join_answer = {JoinAnswer::Kind::Serve, 0, {}};
    server_.served = fixture.served;
    if (shape.describe != nullptr) shape.describe(*server_.served, n);
    server_.stream_served_state = false;
    server_.paced_bytes_per_step = kPacedBytesPerStep;
}

void HostileServer::take_received() {
    const auto& received = server_.received();
    for (; received_seen_ < received.size(); ++received_seen_) {
        const auto& message = received[received_seen_];
        if (std::holds_alternative<protocol::JoinRequest>(message)) joined_ = true;
        if (const auto* input = std::get_if<protocol::ClientInput>(&message)) {
            if (last_input_ == 0 || static_cast<std::int32_t>(input->sequence - last_input_) > 0) {
                last_input_ = input->sequence;
            }
        }
        const auto* social = std::get_if<protocol::Social>(&message);
        const auto& d = server_.served->description;
        auto& combat = server_.served->state.combat;
        // Every request is granted, as a server with room does: the client
        // takes its team, chooses its weapon and is spawned with it.
        if (const auto* request = social != nullptr ? std::get_if<protocol::social::Request>(&social->body) : nullptr) {
            if (const auto* team = std::get_if<protocol::social::SelectTeam>(&request->request)) combat.team = team->team;
            server_.send(protocol::Social{d.session, d.social_epoch,
                                          protocol::social::Reply{request->sequence, protocol::social::Result::Accepted}});
        }
        if (const auto* action = std::get_if<protocol::ActionRequest>(&message)) {
            if (const auto* choice = std::get_if<protocol::action::ChooseWeapon>(&action->action)) {
                combat.weapon = choice->weapon;
                combat.life = static_cast<std::uint16_t>(combat.life + 1);
                combat.health = combat.max_health = 100;
                combat.fraction = 1.0f;
                combat.respawn_ticks = 0;
            }
            server_.send(protocol::ActionResult{action->session, action->epoch, action->request,
                                                protocol::ActionOutcome::Applied, 0, 0});
        }
        const auto* ack = social != nullptr ? std::get_if<protocol::social::Ack>(&social->body) : nullptr;
        if (ack == nullptr) continue;
        ++resyncs_;
        for (const auto& [sequence, logged] : log_) {
            if (static_cast<std::int32_t>(sequence - ack->last_applied) > 0) server_.send(logged);
        }
    }
}

void HostileServer::send_event(protocol::social::EventKind event) {
    const auto& d = server_.served->description;
    const std::uint32_t sequence = ++next_event_;
    protocol::GameMessage message =
        protocol::Social{d.session, d.social_epoch, protocol::social::Event{sequence, std::move(event)}};
    if (log_.size() == kEventsKept) log_.pop_front();
    log_.emplace_back(sequence, message);
    if (shape_.lost != nullptr && shape_.lost(sequence) && lost_.insert(sequence).second) return;
    server_.send(message);
}

void HostileServer::step(os::MonotonicTime now) {
    server_.step(now);
    take_received();
    if (!joined_) return;
    ++tick_;
    // A new state only once the last one has gone out: states of thousands
    // of parts queued behind each other would never arrive.
    if (server_.paced_datagrams() > 0) return;
    ShapeStep step;
    step.state = server_.served->state;
    step.state.tick = tick_;
    step.state.input_ack = last_input_;
    if (hostile && shape_.next != nullptr) {
        ++states_;
        shape_.next(ShapeInput{n_, states_, tick_, &random_, &fixture_}, step);
    }
    auto objective = server_.served->objective;
    objective.tick = tick_;
    server_.send(objective);
    // Once spawned, the player views its own body on its team, as a match
    // server says with every state: without a view the client shows the
    // map's overview, where no other player is drawn.
    const auto& combat = server_.served->state.combat;
    if (combat.life > 0) {
        protocol::ObserverView view;
        view.session = step.state.session;
        view.epoch = step.state.epoch;
        view.tick = tick_;
        view.subject = protocol::ObservedSubject{protocol::ObservedSubject::Kind::Team, combat.team};
        server_.send(view);
    }
    if (hostile) {
        // The largest message of the step, as the client decodes it.
        std::vector<std::uint8_t> encoded;
        const auto keep_largest = [&](const protocol::GameMessage& m) {
            if (protocol::encode_within_limit(m, encoded).ok() && encoded.size() > largest_.size()) largest_ = encoded;
        };
        largest_.clear();
        keep_largest(objective);
        keep_largest(step.state);
        for (const auto& m : step.messages) keep_largest(m);
    }
    server_.send(step.state);
    for (auto& message : step.messages) server_.send(message);
    for (auto& event : step.events) send_event(std::move(event));
}

}  // namespace tovek::test::hostile
