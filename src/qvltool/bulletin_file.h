// A file given as a bulletin, for `show` and `render`: read whole, and named
// for what it is when it is none.
#pragma once

#include <string>

#include "platform/status.h"

// Reads `path` into `bytes`. A directory, an empty
// file and a file that is no bulletin (a bulletin is text whose lines end in
// CR LF, with no NUL byte) are each named as such; `use` ("show", "render")
// says what there is nothing to do.
Status ReadBulletinFile(const std::string& path, const char* use, std::string& bytes);
