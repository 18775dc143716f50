// What Linkwart makes of its command line: the one enrolment link, cut down to the payload.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkwart {

// Every "vavurevadedoda://" removed, found left to right without overlaps and matched with its exact
// letter case, then every "/" wherever it stands.
std::string payloadOf(std::string_view link);

// The payload of the arguments after the program's path, or nothing when they are not exactly one link.
// Arguments count up to the first empty one, as on the platform the link handler comes from.
std::optional<std::string> payloadOfArguments(const std::vector<std::string>& arguments);

} // namespace linkwart
