// The embedded engine's lock folder of a service run without the unit (motor_bd of the data
// folder) must be a folder: given anything else at that name, the engine fails at the first
// attach with a code of its own that names no cause.
#pragma once

#include <string>

// Passes when nothing stands at `carpeta` (the start makes it) or a folder does; otherwise throws
// std::runtime_error naming the path and what stands there (a FIFO, a file, a link, a socket, a
// device). Looks at the name itself, never through a link.
void ComprobarCarpetaMotor(const std::string& carpeta);
