#include "platform/audio/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <utility>

#include "platform/audio/starve_watch.hpp"

namespace tovek::audio_layer {
namespace {

core::Error sdl_error(std::string_view what) {
    return core::Error(core::ErrorKind::Other, std::string(what) + ": " + SDL_GetError());
}

// Milliseconds of a duration, for the texts.
long long whole_ms(StarveWatch::Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The callbacks as SDL calls them; owned by the stream, outlives the device.
// SDL itself tells of no stream error: a starved device shows in the time
// between data callbacks, and a device that goes away as an
// SDL_AUDIODEVICEREMOVED event, which an event watch sees on the thread that
// pushes it (SDL's audio thread when it finds the device gone).
struct CallbackHolder {
    std::function<void(std::uint8_t*, int)> fill;
    ErrorCallback error;
    StarveWatch starve{std::chrono::milliseconds(10)};
    // Formed when the stream opens: SDL's audio thread must not allocate.
    StreamError underrun{StreamErrorKind::Xrun, {}, {}};
    SDL_AudioDeviceID device = 0;
    std::atomic<bool> removed{false};

    static void trampoline(void* user, Uint8* bytes, int length) {
        auto& self = *static_cast<CallbackHolder*>(user);
        // A removed device's callbacks run on SDL's timer, feeding nothing:
        // their gaps tell of no starved device.
        const auto gap = self.starve.callback_at(StarveWatch::Clock::now());
        if (gap && self.error && !self.removed.load(std::memory_order_relaxed)) {
            self.underrun.gap = *gap;
            self.error(self.underrun);
        }
        self.fill(bytes, length);
    }

    static int watch(void* user, SDL_Event* event) {
        auto& self = *static_cast<CallbackHolder*>(user);
        if (event->type != SDL_AUDIODEVICEREMOVED || event->adevice.iscapture || event->adevice.which != self.device)
            return 0;
        // Told once, however often SDL repeats it.
        if (!self.removed.exchange(true) && self.error)
            self.error({StreamErrorKind::DeviceNotAvailable, "audio device removed"});
        return 0;
    }
};

class SdlStream final : public Stream {
public:
    SdlStream(SDL_AudioDeviceID device, std::unique_ptr<CallbackHolder> holder)
        : device_(device), holder_(std::move(holder)) {
        SDL_AddEventWatch(&CallbackHolder::watch, holder_.get());
    }
    ~SdlStream() override {
        // No watch runs after this returns (SDL holds a lock while it calls
        // them); closing joins SDL's audio thread: no callback runs after.
        SDL_DelEventWatch(&CallbackHolder::watch, holder_.get());
        SDL_CloseAudioDevice(device_);
    }
    core::Status<> play() override {
        SDL_PauseAudioDevice(device_, 0);
        return core::ok_unit;
    }

private:
    SDL_AudioDeviceID device_;
    std::unique_ptr<CallbackHolder> holder_;
};

template <class Sample>
core::Result<std::unique_ptr<Stream>> open_sdl_stream(StreamConfig config, SDL_AudioFormat format,
                                                      DataCallback<Sample> data, ErrorCallback error) {
    auto holder = std::make_unique<CallbackHolder>();
    holder->fill = [data = std::move(data)](std::uint8_t* bytes, int length) {
        const auto count = static_cast<std::size_t>(std::max(length, 0)) / sizeof(Sample);
        data(std::span<Sample>(reinterpret_cast<Sample*>(bytes), count));
    };
    holder->error = std::move(error);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(config.sample_rate);
    want.format = format;
    want.channels = static_cast<Uint8>(config.channels);
    want.samples = kSdlBufferFrames;
    want.callback = &CallbackHolder::trampoline;
    want.userdata = holder.get();
    SDL_AudioSpec have{};
    // Opened paused: no callback runs before the holder knows its device.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return core::fail(sdl_error("cannot open audio device"));
    holder->device = device;
    const int rate = have.freq > 0 ? have.freq : want.freq;
    const int frames = have.samples > 0 ? have.samples : want.samples;
    holder->starve = StarveWatch(std::chrono::duration_cast<StarveWatch::Clock::duration>(
        std::chrono::duration<double>(double(frames) / double(std::max(rate, 1)))));
    holder->underrun.text = "output underrun: over " + std::to_string(whole_ms(2 * holder->starve.buffer())) +
                            " ms between buffers of " + std::to_string(whole_ms(holder->starve.buffer())) + " ms";
    return std::unique_ptr<Stream>(std::make_unique<SdlStream>(device, std::move(holder)));
}

class SdlDevice final : public Device {
public:
    bool supports_output() const override { return true; }

    core::Result<SupportedConfig> default_output_config() override {
        SupportedConfig config;  // {2, 48000, F32} where the driver cannot tell
        SDL_AudioSpec spec{};
        if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0) {
            if (spec.channels > 0) config.channels = std::min<std::uint16_t>(spec.channels, 2);
            if (spec.freq > 0) config.sample_rate = static_cast<std::uint32_t>(spec.freq);
            if (spec.format == AUDIO_S16SYS) config.format = SampleFormat::I16;
            else if (spec.format == AUDIO_U16SYS) config.format = SampleFormat::U16;
        }
        return config;
    }

    core::Result<std::unique_ptr<Stream>> build_output_stream_f32(StreamConfig config, DataCallback<float> data,
                                                                  ErrorCallback error) override {
        return open_sdl_stream<float>(config, AUDIO_F32SYS, std::move(data), std::move(error));
    }
    core::Result<std::unique_ptr<Stream>> build_output_stream_i16(StreamConfig config,
                                                                  DataCallback<std::int16_t> data,
                                                                  ErrorCallback error) override {
        return open_sdl_stream<std::int16_t>(config, AUDIO_S16SYS, std::move(data), std::move(error));
    }
    core::Result<std::unique_ptr<Stream>> build_output_stream_u16(StreamConfig config,
                                                                  DataCallback<std::uint16_t> data,
                                                                  ErrorCallback error) override {
        return open_sdl_stream<std::uint16_t>(config, AUDIO_U16SYS, std::move(data), std::move(error));
    }
};

class SdlHost final : public Host {
public:
    explicit SdlHost(bool started) : started_(started) {}
    std::string name() const override {
        const char* driver = started_ ? SDL_GetCurrentAudioDriver() : nullptr;
        return driver ? driver : "none";
    }
    std::unique_ptr<Device> default_output_device() override {
        if (!started_ || SDL_GetCurrentAudioDriver() == nullptr) return nullptr;
        return std::make_unique<SdlDevice>();
    }

private:
    bool started_;
};

}  // namespace

std::shared_ptr<Host> start_sdl_audio() {
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return std::make_shared<SdlHost>(started);
}

}  // namespace tovek::audio_layer
