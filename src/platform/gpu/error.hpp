#pragma once
// The error value of a GPU operation, as error scopes and the uncaptured-error
// handler receive it. Creation calls never fail in C++ terms: they hand back
// an object that may be invalid and report the reason here.

#include <string>

#include "platform/gpu/types.hpp"

namespace tovek::gpu {

struct Error {
    ErrorFilter type = ErrorFilter::Validation;
    // Where it arose: the operation and the label of the object concerned,
    // for example `create_texture "scene color"`.
    std::string source;
    // What went wrong, in a sentence.
    std::string description;

    // The text shown to the player or written after a label: "Out of Memory"
    // for an out-of-memory error, else the description.
    std::string display_text() const;
    // The structured form written into the fault record: the variant name
    // followed by its fields, for example
    //   Validation { source: "create_texture \"x\"", description: "…" }
    // and, for out of memory, OutOfMemory { source: "…" }.
    std::string debug_text() const;

    friend bool operator==(const Error&, const Error&) = default;
};

const char* error_filter_name(ErrorFilter filter) noexcept;  // "Validation", "OutOfMemory", "Internal"

}  // namespace tovek::gpu
