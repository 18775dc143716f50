/*
 * Always refuses with false and leaves the file system untouched.
 */
#include "SpecialFiles.h"

bool makeNamedPipe(const std::string&) { return false; }
