#pragma once
// Builds the session's player presentation once its models and sounds are
// prepared, and admits the prepared models it refers to. Either is the last
// check of the content: a role the composition names but the prepared
// assets lack, or a model the device cannot hold, fails the installation
// with one text.

#include <span>

#include "core/result.hpp"
#include "defs/composition.hpp"
#include "defs/scene.hpp"
#include "present/asset_preparation.hpp"
#include "present/asset_roles.hpp"
#include "present/player_presentation.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::present {

// The event sound tables are paid for from `ledger` (refreshed first), each
// for as long as an event holds it.
core::Result<PlayerPresentation> make_player_presentation(const defs::ClientComposition& composition,
                                                          const defs::Environment& environment,
                                                          const RoleMaps& roles, world::LoadingLedger& ledger);

// Checks every model against the device's largest buffer, keeps placed
// equipment and emplacement guns inside the volume the simulation gives
// them, and measures the muzzle-flash attachment points.
core::Status<> admit_presentation_models(PlayerPresentation& presentation, std::span<const PreparedModel> models,
                                         std::uint64_t buffer_limit);

// Measures the prepared models for the frame (see ModelMeasures): every
// model, and the positions of the models the weapons' projectiles are drawn
// with, paid for from `ledger`.
core::Status<> measure_presentation_models(PlayerPresentation& presentation, std::span<const PreparedModel> models,
                                           world::LoadingLedger& ledger);

// The centre of a model's face at its greatest (front) or least (back) z;
// none for a model without vertices.
std::optional<Vec3f> model_face_centre(const PreparedModel& model, bool front) noexcept;

// The asset preparer's last step for a session with the native
// presentation; the composition and environment must outlive it.
PresentationAssembler native_presentation_assembler(const defs::ClientComposition& composition,
                                                    const defs::Environment& environment);

}  // namespace tovek::present
