// A named pipe in a folder, where the system has them.
#pragma once

#include <string>

// Makes a named pipe at path, readable and writable by the owner. False where the system has no named
// pipes in its folders (Windows keeps them in a namespace of their own) or the pipe could not be made.
bool makeNamedPipe(const std::string& path);
