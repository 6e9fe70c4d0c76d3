#pragma once
// One or more valid messages of every kind whose payload the codec reads,
// with the encoded size each must have.

#include <string>
#include <vector>

#include "protocol/game_message.hpp"

namespace tovek::protocol::test {

struct Sample {
    std::string name;
    GameMessage message;
    std::size_t size;
    // The last field takes the rest of the message, so a byte more or less
    // still frames a message; or a list count is judged against the bytes
    // left, so a cut after it is a value fault.
    bool open_ended = false;
    // Of an open-ended message: the bytes before that field or count, where
    // a cut is still a length fault.
    std::size_t fixed_fields = 51;
};

std::vector<Sample> samples();

}  // namespace tovek::protocol::test
