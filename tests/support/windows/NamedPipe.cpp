/*
 * Creates nothing and returns false whatever the path, so callers need another course.
 */
#include "NamedPipe.h"

bool makeNamedPipe(const std::string&) { return false; }
