#pragma once
// Reading a weather record: the manifest's optional weather is read on the
// text path, an environment definition's weather on the buffered one; both
// apply the same tables.

#include <string_view>

#include "defs/weather.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

// The weather as a value form of the reading kit.
struct WeatherForm {
    using value_type = Weather;
    static json::JsonStatus read(json::Cursor& c, Weather& out);
    static json::JsonStatus read(json::BufferedRef v, Weather& out);
};

// A whole document holding one weather record.
json::JsonResult<Weather> read_weather_json(std::string_view text);

}  // namespace tovek::defs
