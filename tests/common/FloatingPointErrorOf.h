// The text of the floating-point error that an action ends with, or an empty text.
#pragma once

#include "base/CommandErrors.h"

#include <QString>

#include <functional>

inline QString FloatingPointErrorOf(const std::function<void()>& action)
{
    ClearFloatingPointFlags();
    try {
        action();
        CheckFloatingPoint();
    } catch (const FloatingPointError& error) {
        return error.what();
    }
    return QString();
}
