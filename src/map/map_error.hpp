#pragma once
// The error of every map-format operation: one fixed lower-case text. The
// texts are the system's own and never carry details of the input, so the
// value is a view of a string literal.

#include <string_view>

#include "core/result.hpp"

namespace tovek::map {

struct MapError {
    std::string_view text;

    friend bool operator==(const MapError&, const MapError&) = default;
};

// Texts more than one reader gives.
inline constexpr std::string_view kMapNotEnoughMemory = "not enough memory to load this map";
inline constexpr std::string_view kInvalidRegionSnapshot = "invalid terrain region snapshot";

template <class T>
using MapResult = core::Result<T, MapError>;
using MapStatus = core::Status<MapError>;

inline core::Unexpected<MapError> map_fail(std::string_view text) { return core::fail(MapError{text}); }

}  // namespace tovek::map
