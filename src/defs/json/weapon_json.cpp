// Readers of the weapon definition and of every record a weapon carries:
// how it is shown and held, how its shots fly, and the placed equipment and
// utilities it may turn into.

#include "defs/json/definition_content.hpp"
#include "defs/json/value_forms.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs {
namespace {

namespace form = json::form;
using json::field;
using json::FieldDesc;
using json::Presence;
using json::RecordOf;
using jsonform::NamedEnum;
using jsonform::Pair2;
using jsonform::Vector3;

constexpr Presence kRequired = Presence::Required;
constexpr Presence kDefault = Presence::Default;
constexpr Presence kOptional = Presence::Optional;

// A key named like its member.
#define TOVEK_KEY(R, member, Form, presence) field<&R::member, Form>(#member, presence)

template <const auto* D>
using Rec = form::Rec<D>;
template <const auto* D>
using OptRec = form::Opt<form::Rec<D>>;

using ReticleShapeForm = NamedEnum<ReticleShape, 3>;
using StencilRotationForm = NamedEnum<StencilRotation, 2>;
using LauncherTriggerForm = NamedEnum<LauncherTrigger, 2>;
using MineTriggerForm = NamedEnum<MineTrigger, 2>;
using MechanismForm = NamedEnum<WeaponMechanism, 6>;
using LoadoutSlotForm = NamedEnum<LoadoutSlot, 4>;
using WeaponActionForm = NamedEnum<WeaponAction, 11>;

// --- view ---------------------------------------------------------------------

constexpr FieldDesc kToolFrameFields[] = {
    TOVEK_KEY(ToolFrame, at, form::F32, kRequired),
    TOVEK_KEY(ToolFrame, offset, Vector3, kRequired),
    TOVEK_KEY(ToolFrame, angles, Vector3, kRequired),
    TOVEK_KEY(ToolFrame, visible, form::Bool, kRequired),
};
constexpr RecordOf<ToolFrame> kToolFrame{{"ToolFrame", {}, kToolFrameFields}};

constexpr FieldDesc kChargeFields[] = {
    TOVEK_KEY(ChargeDef, ticks, form::U16, kRequired),
    TOVEK_KEY(ChargeDef, frames, form::List<Rec<&kToolFrame>>, kRequired),
};
constexpr RecordOf<ChargeDef> kCharge{{"ChargeDef", {}, kChargeFields}};

constexpr FieldDesc kViewPartFields[] = {
    TOVEK_KEY(ViewPart, model, form::Str, kRequired),
    TOVEK_KEY(ViewPart, world, form::Bool, kDefault),
    TOVEK_KEY(ViewPart, player_color, form::Bool, kDefault),
    TOVEK_KEY(ViewPart, offset, Vector3, kDefault),
    TOVEK_KEY(ViewPart, angles, Vector3, kDefault),
    TOVEK_KEY(ViewPart, pivot, Vector3, kDefault),
    TOVEK_KEY(ViewPart, fire, OptRec<&kCharge>, kOptional),
    TOVEK_KEY(ViewPart, reload, OptRec<&kCharge>, kOptional),
};
constexpr RecordOf<ViewPart> kViewPart{{"ViewPart", {}, kViewPartFields}};
using ViewParts = form::List<Rec<&kViewPart>>;

constexpr FieldDesc kScopeFields[] = {TOVEK_KEY(ScopeDef, radius, form::F32, kRequired)};
constexpr RecordOf<ScopeDef> kScope{{"ScopeDef", {}, kScopeFields}};

constexpr FieldDesc kReticleFields[] = {
    TOVEK_KEY(ReticleDef, shape, ReticleShapeForm, kRequired),
    TOVEK_KEY(ReticleDef, size, form::F32, kRequired),
    TOVEK_KEY(ReticleDef, thickness, form::F32, kRequired),
    TOVEK_KEY(ReticleDef, gap, form::F32, kDefault),
    TOVEK_KEY(ReticleDef, color, jsonform::Colour4, kRequired),
    TOVEK_KEY(ReticleDef, outline, form::F32, kDefault),
    TOVEK_KEY(ReticleDef, spread, form::Bool, kDefault),
};
constexpr RecordOf<ReticleDef> kReticle{{"ReticleDef", {}, kReticleFields}};

constexpr FieldDesc kSightFields[] = {
    TOVEK_KEY(SightDef, model, form::Str, kRequired),
    TOVEK_KEY(SightDef, fov, form::Opt<form::F32>, kOptional),
    TOVEK_KEY(SightDef, reticle, OptRec<&kReticle>, kOptional),
    TOVEK_KEY(SightDef, scope, OptRec<&kScope>, kOptional),
    TOVEK_KEY(SightDef, parts, ViewParts, kDefault),
};
constexpr RecordOf<SightDef> kSight{{"SightDef", {}, kSightFields}};

constexpr FieldDesc kViewFields[] = {
    TOVEK_KEY(ViewDef, offset, Vector3, kRequired),
    TOVEK_KEY(ViewDef, angles, Vector3, kDefault),
    TOVEK_KEY(ViewDef, pivot, Vector3, kRequired),
    TOVEK_KEY(ViewDef, scale, form::F32, kRequired),
    TOVEK_KEY(ViewDef, flash_scale, form::F32, kDefault),
    TOVEK_KEY(ViewDef, fov, form::Opt<form::F32>, kOptional),
    TOVEK_KEY(ViewDef, parts, ViewParts, kDefault),
    TOVEK_KEY(ViewDef, sight, OptRec<&kSight>, kOptional),
    TOVEK_KEY(ViewDef, reticle, OptRec<&kReticle>, kOptional),
};
constexpr RecordOf<ViewDef> kView{{"ViewDef", {}, kViewFields}};

// A view read afresh: keys left out take the view's own defaults (no
// angles, a flash scale of 1), whatever the value held before.
struct ViewForm {
    using value_type = ViewDef;
    static ViewDef fresh() {
        ViewDef v;
        v.flash_scale = 1.0f;
        return v;
    }
    static json::JsonStatus read(json::Cursor& c, ViewDef& out) {
        out = fresh();
        return json::read_record(c, kView, &out);
    }
    static json::JsonStatus read(json::BufferedRef v, ViewDef& out) {
        out = fresh();
        return json::read_record(v, kView, &out);
    }
};

constexpr FieldDesc kHeldFields[] = {
    TOVEK_KEY(HeldDef, offset, Vector3, kRequired),
    TOVEK_KEY(HeldDef, pivot, Vector3, kRequired),
    TOVEK_KEY(HeldDef, scale, form::F32, kRequired),
};
constexpr RecordOf<HeldDef> kHeld{{"HeldDef", {}, kHeldFields}};

constexpr FieldDesc kAimFields[] = {
    TOVEK_KEY(AimDef, offset, Vector3, kRequired),
    TOVEK_KEY(AimDef, angles, Vector3, kDefault),
    TOVEK_KEY(AimDef, fov_scale, form::F32, kRequired),
    TOVEK_KEY(AimDef, transition_ms, form::U16, kRequired),
    TOVEK_KEY(AimDef, move_speed_scale, form::F32, kRequired),
    TOVEK_KEY(AimDef, auto_step, form::Bool, kRequired),
};
constexpr RecordOf<AimDef> kAim{{"AimDef", {}, kAimFields}};

constexpr FieldDesc kStencilFields[] = {
    TOVEK_KEY(BuildStencilDef, cells, form::List<form::Fixed<form::I32 COMMA_PLACEHOLDER>>, kRequired),
};
