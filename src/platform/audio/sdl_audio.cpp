#include "platform/audio/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <utility>

namespace tovek::audio_layer {
namespace {

core::Error sdl_error(std::string_view what) {
    return core::Error(core::ErrorKind::Other, std::string(what) + ": " + SDL_GetError());
}

// The data callback as SDL calls it; owned by the stream, outlives the device.
struct CallbackHolder {
    std::function<void(std::uint8_t*, int)> fill;
    static void trampoline(void* user, Uint8* bytes, int length) {
        static_cast<CallbackHolder*>(user)->fill(bytes, length);
    }
};

class SdlStream final : public Stream {
public:
    SdlStream(SDL_AudioDeviceID device, std::unique_ptr<CallbackHolder> holder)
        : device_(device), holder_(std::move(holder)) {}
    ~SdlStream() override {
        // Joins SDL's audio thread: no callback runs after this returns.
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
                                                      DataCallback<Sample> data) {
    auto holder = std::make_unique<CallbackHolder>();
    holder->fill = [data = std::move(data)](std::uint8_t* bytes, int length) {
        const auto count = static_cast<std::size_t>(std::max(length, 0)) / sizeof(Sample);
        data(std::span<Sample>(reinterpret_cast<Sample*>(bytes), count));
    };
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(config.sample_rate);
    want.format = format;
    want.channels = static_cast<Uint8>(config.channels);
    want.samples = kSdlBufferFrames;
    want.callback = &CallbackHolder::trampoline;
    want.userdata = holder.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return core::fail(sdl_error("cannot open audio device"));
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
                                                                  ErrorCallback) override {
        return open_sdl_stream<float>(config, AUDIO_F32SYS, std::move(data));
    }
    core::Result<std::unique_ptr<Stream>> build_output_stream_i16(StreamConfig config,
                                                                  DataCallback<std::int16_t> data,
                                                                  ErrorCallback) override {
        return open_sdl_stream<std::int16_t>(config, AUDIO_S16SYS, std::move(data));
    }
    core::Result<std::unique_ptr<Stream>> build_output_stream_u16(StreamConfig config,
                                                                  DataCallback<std::uint16_t> data,
                                                                  ErrorCallback) override {
        return open_sdl_stream<std::uint16_t>(config, AUDIO_U16SYS, std::move(data));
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
