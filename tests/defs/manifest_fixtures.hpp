#pragma once
// Session manifests for the reader, writer and benchmark: the smallest one
// the writer can give, and one that sets every key of every record it
// holds.

#include <cstddef>

#include "defs/session_manifest.hpp"

namespace tovek::defs::fixtures {

// Version 28, an environment without acoustics, composition presentation
// "p", everything else empty or none.
SessionManifest minimal_manifest();

// Every key: acoustics; ambiences with and without a region and water; the
// rich weather; a composition with every definition kind, the rich
// presentation in a declaration and a feature; two clients whose schemas
// cover all nine types and whose values cover every shape; references of
// every kind.
SessionManifest full_manifest();

// A manifest of about `bytes` canonical bytes: the full manifest with its
// definitions and clients repeated.
SessionManifest large_manifest(std::size_t bytes);

}  // namespace tovek::defs::fixtures
