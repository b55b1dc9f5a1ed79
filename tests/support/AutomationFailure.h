#pragma once

#include "cad/AutomationError.h"

#include <optional>

// How an automation call failed; none when it did not.
using FailureKind = std::optional<ordanex::cad::AutomationError::Kind>;

template <typename F>
FailureKind failureOf(F&& f)
{
    try {
        f();
    } catch (const ordanex::cad::AutomationError& e) {
        return e.kind();
    }
    return std::nullopt;
}
