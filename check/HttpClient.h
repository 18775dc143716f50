// Blocking HTTP/1.1 client for the check requests.
#pragma once

namespace briefwart::check {

class HttpClient
{
};

} // namespace briefwart::check
