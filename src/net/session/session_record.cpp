/*
 * Defaults the record's constructor and destructor here, since deleting `world_load` needs
 * `WorldLoad` complete.
 */
#include "net/session/session_record.hpp"

#include "net/session/installable_content.hpp"
#include "net/session/world_load.hpp"

namespace tovek::net {

SessionRecord::SessionRecord() = default;
SessionRecord::~SessionRecord() = default;

}  // namespace tovek::net
