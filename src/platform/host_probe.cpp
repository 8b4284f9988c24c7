// The probes' halves that are the same on every host: the run's own mapping,
// open and close of an input.
#include "platform/host_probe.h"

#include "platform/host_file.h"
#include "platform/host_primitives.h"

RunOpenProbe ProbeInputOpen(const char* hostDir, const Text& dosName) {
  RunOpenProbe probe;
  HostPath path;
  if ((probe.dosError = MapDosPathIn(hostDir, dosName, path)) != 0) return probe;
  // OpenInputFile's own open.
  HostFile file;
  OpenedFile opened;
  if ((probe.dosError = HostOpenInput(path, file, opened)) != 0) return probe;
  CloseFile(file);
  return probe;
}
