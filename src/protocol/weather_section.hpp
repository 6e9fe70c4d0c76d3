#pragma once
// The weather section of the replicated state: a presence byte and the
// server's weather state in wire order.

#include <optional>

#include "defs/replicated_weather.hpp"
#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

using WeatherState = defs::WeatherState;

// Reads the presence byte and a present state, then applies the weather
// state check.
DecodeResult<std::optional<WeatherState>> read_weather_section(ReadCursor& in);
EncodeStatus write_weather_section(ByteWriter& out, const std::optional<WeatherState>& weather);

DecodeResult<std::optional<defs::WeatherTransition>> read_weather_transition(ReadCursor& in);
DecodeResult<defs::FrontValues> read_front_values(ReadCursor& in);

}  // namespace tovek::protocol
