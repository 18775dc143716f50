// MP3 player: decoder library opened at run time, PCM to the default audio output.
#pragma once

namespace briefwart::check {

class MpegPlayer
{
};

} // namespace briefwart::check
