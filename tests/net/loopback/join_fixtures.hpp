#pragma once
// What a served session is made of for the join scenarios: a session
// manifest and one artifact (served by ManifestChunk), a map description
// written by the native map encoder, a region snapshot of one floor page,
// and a content resolution that fetches the manifest and the artifact
// through the session (or finds them in the object cache) and installs the
// fixture's definitions.

#include <memory>
#include <vector>

#include "net/loopback/loopback_server.hpp"
#include "net/session/session_seams.hpp"

namespace tovek::test {

struct JoinFixture {
    std::vector<std::uint8_t> manifest;
    std::vector<std::uint8_t> artifact;
    std::vector<std::uint8_t> description;
    std::vector<std::uint8_t> snapshot;
    net::SessionContent content;
    ServedSession served;
};

// Session 4242, transfer 7 (revision 7), a 64 x 64 x 64 world, interest the
// whole world, capacity 16.
const JoinFixture& join_fixture();

// Starts the test resolution for the fixture's manifest: objects from the
// cache when it holds them, else by ManifestChunkRequest from the server.
net::ContentResolver fixture_resolver();

}  // namespace tovek::test
