// Time protocol (RFC 868) client.
#pragma once

namespace briefwart::timesync {

class TimeClient
{
};

} // namespace briefwart::timesync
