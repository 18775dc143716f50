// The message of the player error that an action raises.
#pragma once

#include "ui/MpegPlayer.h"

#include <QString>

// Empty when the action raises none.
template <typename F> QString errorOf(F&& action)
{
    try {
        action();
    } catch (const briefwart::check::PlayerError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
