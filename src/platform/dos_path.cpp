#include "platform/dos_path.h"

int MapDosPath(const Text& dosPath, HostPath& out) { return MapDosPathIn(nullptr, dosPath, out); }
