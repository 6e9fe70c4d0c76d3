#pragma once
// Reading a session manifest from its JSON text: the root record, the
// artifact references of its two artifact maps and the SHA-256 identity
// text of a reference's hash. Only value kinds and ranges are tested; the
// caller admits the text first (byte and nesting budgets) and validates the
// record and its canonical form afterwards.

#include <string_view>

#include "defs/session_manifest.hpp"
#include "platform/json/charge.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

// A SHA-256 identity text read into its digest; any other text is
// "invalid SHA-256 identity", positioned by the enclosing record.
struct Sha256IdentityForm {
    using value_type = Sha256Digest;
    static json::JsonStatus read(json::Cursor& c, Sha256Digest& out);
    static json::JsonStatus read(json::BufferedRef v, Sha256Digest& out);
};
struct ArtifactKindForm {
    using value_type = ArtifactKind;
    static json::JsonStatus read(json::Cursor& c, ArtifactKind& out);
    static json::JsonStatus read(json::BufferedRef v, ArtifactKind& out);
};
struct ReferenceForm {
    using value_type = Reference;
    static json::JsonStatus read(json::Cursor& c, Reference& out);
    static json::JsonStatus read(json::BufferedRef v, Reference& out);
};
struct SessionManifestForm {
    using value_type = SessionManifest;
    static json::JsonStatus read(json::Cursor& c, SessionManifest& out);
    static json::JsonStatus read(json::BufferedRef v, SessionManifest& out);
};

// The whole text: one manifest, then only whitespace. The error carries its
// line and column. Values buffered on the way (definitions, schemas,
// configuration values) reserve their memory from `charge` when one is
// given, and a refused reservation ends the read with the ledger's error.
json::JsonResult<SessionManifest> read_session_manifest(std::string_view text, json::BufferCharge* charge = nullptr);

}  // namespace tovek::defs
