#include "file_text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <system_error>

namespace vhmesh {

bool readFileText(const std::string &path, std::string *text, std::string *error)
{
    auto fail = [&](const std::string &reason) {
        if (error) *error = "cannot read " + path + ": " + reason;
        return false;
    };
    std::error_code ec;
    // A folder opens as a file on some systems and then reads as nothing or
    // fails part way; it is named for what it is instead.
    if (std::filesystem::is_directory(path, ec)) return fail("it is a folder");
    // A named pipe would block until someone writes to it, a device such as
    // /dev/zero would never end: only regular files are read.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
        return fail("it is not a regular file");
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return fail(strerror(errno));
    text->clear();
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    const bool failed = ferror(file) != 0;
    const int reason = errno;
    fclose(file);
    if (failed) return fail(strerror(reason));
    return true;
}

} // namespace vhmesh
