// The enrolment mode: decode the payload, show the add-account dialog, store the account on "Ja".
#pragma once

#include <string>

namespace briefwart::app {

// Returns when the dialog has closed, or at once when the payload does not give exactly three fields.
void runEnrolment(const std::string& payload);

} // namespace briefwart::app
