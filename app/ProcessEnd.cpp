/*
 * Picks the way out by whether the audio output was ever opened.
 */
#include "app/ProcessEnd.h"

#include "ui/SoundOutput.h"

#include <cstdio>
#include <cstdlib>

namespace briefwart::app {

void endProcess(int code)
{
    if (!ui::audioOutputOpened())
        std::exit(code);
    // _Exit need not write out buffered stdio output, so it is flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace briefwart::app
