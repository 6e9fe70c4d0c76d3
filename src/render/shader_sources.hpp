#pragma once
// The shader texts, embedded at build time. Every scene module starts with
// the prelude (camera block, group 0 bindings, shared shading functions);
// each entry point sits in an `#ifdef ENTRY_<name>` block, compiled with
// "#version 450 core" and its define in front.

namespace tovek::render {

extern const char* const kPreludeSource;
extern const char* const kSceneModuleSource;
// The scene upscale's own module: entry points `vs` and `fs`.
extern const char* const kSceneUpscaleSource;
// The tactical smoke module: entry points `smoke_vertex` and `smoke_fragment`.
extern const char* const kSmokeModuleSource;

}  // namespace tovek::render
