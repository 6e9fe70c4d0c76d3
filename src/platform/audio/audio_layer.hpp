#pragma once
// The audio output layer: a host with a default output device that reports
// its default configuration and builds output streams of 32-bit float,
// signed 16-bit or unsigned 16-bit samples. A stream calls its data callback
// on the layer's own thread with an interleaved buffer of whole frames to
// fill, and its error callback for every stream error. Releasing a stream
// stops it: no callback runs after its destructor returns.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::audio_layer {

enum class SampleFormat : std::uint8_t { F32, I16, U16, I32, U8, I8, F64 };

// "F32", "I16", "U16", "I32", "U8", "I8", "F64".
std::string_view format_name(SampleFormat format) noexcept;

struct SupportedConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    SampleFormat format = SampleFormat::F32;
    friend bool operator==(const SupportedConfig&, const SupportedConfig&) = default;
};

struct StreamConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
};

enum class StreamErrorKind : std::uint8_t { Xrun, DeviceNotAvailable, Other };

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::Other;
    std::string text;
    // An underrun's time between the device's buffers (the text, formed
    // before the stream plays, names only the limit it passed).
    std::chrono::nanoseconds gap{0};
};

template <class Sample>
using DataCallback = std::function<void(std::span<Sample>)>;
using ErrorCallback = std::function<void(const StreamError&)>;

class Stream {
public:
    virtual ~Stream() = default;
    virtual core::Status<> play() = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual bool supports_output() const = 0;
    virtual core::Result<SupportedConfig> default_output_config() = 0;
    virtual core::Result<std::unique_ptr<Stream>> build_output_stream_f32(StreamConfig config,
                                                                          DataCallback<float> data,
                                                                          ErrorCallback error) = 0;
    virtual core::Result<std::unique_ptr<Stream>> build_output_stream_i16(StreamConfig config,
                                                                          DataCallback<std::int16_t> data,
                                                                          ErrorCallback error) = 0;
    virtual core::Result<std::unique_ptr<Stream>> build_output_stream_u16(StreamConfig config,
                                                                          DataCallback<std::uint16_t> data,
                                                                          ErrorCallback error) = 0;
};

class Host {
public:
    virtual ~Host() = default;
    virtual std::string name() const = 0;
    // Null when the host has no output device.
    virtual std::unique_ptr<Device> default_output_device() = 0;
};

}  // namespace tovek::audio_layer
