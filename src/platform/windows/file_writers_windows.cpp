// Windows' access lists are not read: who may write a file is not known here.
#include "platform/file_writers.h"

FileWriters WritersOf(const std::string&) { return {}; }

bool UserMayWrite(uint32_t, const FileWriters&) { return false; }
