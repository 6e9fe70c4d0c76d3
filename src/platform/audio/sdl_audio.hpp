#pragma once
// The audio output layer over SDL2's callback streams. SDL picks its driver
// (SDL_AUDIODRIVER: pulseaudio, pipewire, alsa, or dummy and disk in tests);
// the host's name is that driver's. SDL converts from the format a stream
// asks for to the device's own, so the default configuration is reported
// with at most two channels and as F32 unless the device itself takes signed
// or unsigned 16-bit samples.

#include <memory>

#include "platform/audio/audio_layer.hpp"

namespace tovek::audio_layer {

// The frames of one device buffer: about 10.7 ms at 48 kHz, short enough for
// the lost-time skip and the time a voice batch spent in its channel.
inline constexpr std::uint16_t kSdlBufferFrames = 512;

// Starts SDL's audio subsystem; call on the main thread. A failed start gives
// a host without a device. The subsystem is never shut down: streams close
// on the output worker, which is never waited for.
std::shared_ptr<Host> start_sdl_audio();

}  // namespace tovek::audio_layer
