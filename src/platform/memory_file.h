// A file in memory, for a program that shows a bulletin instead of storing
// it: the file calls write into a text. Writing and closing it never fail.
#pragma once

#include <string>

#include "platform/host_file.h"

void OpenMemoryFile(HostFile& file, std::string& into);
