/*
 * Stands in for an audio host, its device and its streams, around one mutex-guarded state that
 * they share with the test's FakeAudio. Building a stream registers its callbacks in that state
 * and returns a handle that knows the entry by id; play() marks the entry as playing, and
 * destroying the handle removes it. The test then pumps samples or raises errors through the
 * earliest built entry that is playing, on its own thread. One condition variable announces the
 * changes that the opening latch and the waits for playing streams depend on.
 */
#include "support/platform/fake_audio.hpp"

#include <chrono>
#include <utility>

namespace tovek::audio_layer {

struct FakeAudio::State {
    std::mutex mutex;
    std::condition_variable changed;
    Script script;
    bool held = false;
    bool opening = false;
    std::size_t builds = 0;
    std::uint64_t next_stream = 1;

    // One registered stream. A build fills the callback of its own sample format and leaves the
    // other two empty, which is how a pump notices a format that differs.
    struct Live {
        std::uint64_t id = 0;
        bool playing = false;
        DataCallback<float> f32;
        DataCallback<std::int16_t> i16;
        DataCallback<std::uint16_t> u16;
        ErrorCallback error;
    };
    std::vector<Live> streams;

    // Call with the mutex held and finish with the pointer before releasing it, since a build or a
    // stream's destruction can move the entries.
    Live* playing_stream() {
        for (auto& s : streams)
            if (s.playing) return &s;
        return nullptr;
    }
};

namespace {

using State = FakeAudio::State;

class FakeStream final : public Stream {
public:
    FakeStream(std::shared_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    ~FakeStream() override {
        State::Live removed;
        {
            std::lock_guard lock(state_->mutex);
            for (auto it = state_->streams.begin(); it != state_->streams.end(); ++it)
                if (it->id == id_) {
                    removed = std::move(*it);
                    state_->streams.erase(it);
                    break;
                }
        }
        // Removing a stream can change the playing count, so a thread in wait_for_playing has to
        // count again.
        state_->changed.notify_all();
        // The callbacks (and what they own) end here, outside the lock.
    }
    core::Status<> play() override {
        std::lock_guard lock(state_->mutex);
        // The script is read at this moment, so an error set after the build still applies; the
        // entry is then left as it was.
        if (state_->script.play_error)
            return core::fail(core::Error(core::ErrorKind::Other, *state_->script.play_error));
        for (auto& s : state_->streams)
            if (s.id == id_) s.playing = true;
        state_->changed.notify_all();
        return core::ok_unit;
    }

private:
    std::shared_ptr<State> state_;
    std::uint64_t id_;
};

class FakeDevice final : public Device {
public:
    explicit FakeDevice(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool supports_output() const override {
        std::lock_guard lock(state_->mutex);
        return state_->script.supports_output;
    }
    core::Result<SupportedConfig> default_output_config() override {
        std::lock_guard lock(state_->mutex);
        if (state_->script.config_error)
            return core::fail(core::Error(core::ErrorKind::Other, *state_->script.config_error));
        return state_->script.config;
    }
    core::Result<std::unique_ptr<Stream>> build_output_stream_f32(StreamConfig, DataCallback<float> data,
                                                                  ErrorCallback error) override {
        State::Live live;
        live.f32 = std::move(data);
        return build(std::move(live), std::move(error));
    }
    core::Result<std::unique_ptr<Stream>> build_output_stream_i16(StreamConfig, DataCallback<std::int16_t> data,
                                                                  ErrorCallback error) override {
        State::Live live;
        live.i16 = std::move(data);
        return build(std::move(live), std::move(error));
    }
    core::Result<std::unique_ptr<Stream>> build_output_stream_u16(StreamConfig, DataCallback<std::uint16_t> data,
                                                                  ErrorCallback error) override {
        State::Live live;
        live.u16 = std::move(data);
        return build(std::move(live), std::move(error));
    }

private:
    // Shared by the three formats: the caller has already put its data callback in `live`, and the
    // id and the error callback are added here.
    core::Result<std::unique_ptr<Stream>> build(State::Live live, ErrorCallback error) {
        std::unique_lock lock(state_->mutex);
        // Counted before the latch and the error check, so builds() includes attempts that are
        // still waiting or that fail.
        ++state_->builds;
        state_->opening = true;
        state_->changed.notify_all();
        // Waiting gives up the mutex, which lets the test see `opening` and change the script
        // meanwhile. With nothing held it does not block, and `opening` is false again before
        // another thread can look.
        state_->changed.wait(lock, [&] { return !state_->held; });
        state_->opening = false;
        // Checked after the latch, so a script set while the build waits decides its outcome. A
        // failed build uses up no id and registers nothing.
        if (state_->script.build_error)
            return core::fail(core::Error(core::ErrorKind::Other, *state_->script.build_error));
        live.id = state_->next_stream++;
        live.error = std::move(error);
        const auto id = live.id;
        state_->streams.push_back(std::move(live));
        return std::unique_ptr<Stream>(std::make_unique<FakeStream>(state_, id));
    }

    std::shared_ptr<State> state_;
};

class FakeHost final : public Host {
public:
    explicit FakeHost(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::string name() const override {
        std::lock_guard lock(state_->mutex);
        return state_->script.host_name;
    }
    std::unique_ptr<Device> default_output_device() override {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->script.has_device) return nullptr;
        }
        return std::make_unique<FakeDevice>(state_);
    }

private:
    std::shared_ptr<State> state_;
};

// The callback runs with the mutex held, so its stream cannot be removed in mid-call. It must
// therefore not use this fake or destroy its stream, as the mutex is not recursive.
template <class Sample, class Pick>
std::vector<Sample> pump(State& state, std::size_t samples, Pick pick) {
    std::lock_guard lock(state.mutex);
    auto* live = state.playing_stream();
    if (!live) return {};
    auto& callback = pick(*live);
    if (!callback) return {};
    std::vector<Sample> buffer(samples);
    callback(std::span<Sample>(buffer));
    return buffer;
}

}  // namespace

FakeAudio::FakeAudio() : FakeAudio(Script{}) {}
// The state is shared, so a host, device or stream may outlive the FakeAudio that made it.
FakeAudio::FakeAudio(Script script) : state_(std::make_shared<State>()) { state_->script = std::move(script); }

std::shared_ptr<Host> FakeAudio::host() { return std::make_shared<FakeHost>(state_); }

// Replaces the whole script, including errors set earlier. Nobody is notified because no wait
// condition reads the script.
void FakeAudio::set_script(Script script) {
    std::lock_guard lock(state_->mutex);
    state_->script = std::move(script);
}

void FakeAudio::hold_open() {
    std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void FakeAudio::release_open() {
    {
        std::lock_guard lock(state_->mutex);
        state_->held = false;
    }
    state_->changed.notify_all();
}

// Call hold_open() before the build starts: without the latch `opening` is never visible here, and
// this wait has no time limit.
void FakeAudio::wait_until_opening() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->opening; });
}

// The count must match exactly: with two streams playing, a wait for 1 ends only once one of them
// is destroyed, and a wait for 0 once both are.
bool FakeAudio::wait_for_playing(std::size_t n) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(5), [&] {
        std::size_t playing = 0;
        for (auto& s : state_->streams) playing += s.playing ? 1 : 0;
        return playing == n;
    });
}

std::size_t FakeAudio::playing_streams() {
    std::lock_guard lock(state_->mutex);
    std::size_t playing = 0;
    for (auto& s : state_->streams) playing += s.playing ? 1 : 0;
    return playing;
}

std::size_t FakeAudio::builds() {
    std::lock_guard lock(state_->mutex);
    return state_->builds;
}

std::vector<float> FakeAudio::pump_f32(std::size_t samples) {
    // Returning a reference makes the pump run the stored callback itself rather than a copy, so
    // state it keeps carries over to the next pump.
    return pump<float>(*state_, samples, [](State::Live& l) -> auto& { return l.f32; });
}
std::vector<std::int16_t> FakeAudio::pump_i16(std::size_t samples) {
    return pump<std::int16_t>(*state_, samples, [](State::Live& l) -> auto& { return l.i16; });
}
std::vector<std::uint16_t> FakeAudio::pump_u16(std::size_t samples) {
    return pump<std::uint16_t>(*state_, samples, [](State::Live& l) -> auto& { return l.u16; });
}

// Runs under the mutex, as a pump does, and leaves the stream marked as playing. An empty error
// callback also gives false.
bool FakeAudio::raise_error(const StreamError& error) {
    std::lock_guard lock(state_->mutex);
    auto* live = state_->playing_stream();
    if (!live || !live->error) return false;
    live->error(error);
    return true;
}

}  // namespace tovek::audio_layer
