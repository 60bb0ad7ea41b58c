// Whole files read for the stand-in host: scripts and mesh files.
#pragma once

#include <string>

namespace vhmesh {

// Reads the whole file at path into text. False with error set to "cannot
// read PATH: REASON" when the path is missing, a folder, not a regular file
// (a named pipe, a device) or unreadable (the reason is the system's).
bool readFileText(const std::string &path, std::string *text, std::string *error);

} // namespace vhmesh
