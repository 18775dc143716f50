/*
 * Takes the text passed to runEnrolment and returns without acting on it.
 */
#include "enrol/EnrolmentStart.h"

namespace briefwart::enrol {

void runEnrolment(const std::string&) {}

} // namespace briefwart::enrol
