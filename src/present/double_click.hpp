#pragma once
// Whether a click on a list row repeats the previous one quickly enough and
// close enough to count as a double click.

#include <array>
#include <chrono>
#include <string>

namespace tovek::present {

struct Click {
    std::string key;  // the element clicked (a server row's key)
    std::chrono::steady_clock::time_point time;
    std::array<float, 2> position{};  // window pixels

    // Same key, at most 0.5 s later (an earlier stamp counts as no time) and
    // within 4 pixels.
    bool is_double_click_of(const Click& previous) const noexcept;
};

}  // namespace tovek::present
