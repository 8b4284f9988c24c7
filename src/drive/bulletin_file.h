// Which file may become a bulletin, and the bulletin's create: the run's own
// rules over what the host tells of a file (platform/host_file.h), for the
// run, the door's bulletins and `qvltool check`'s probe of the create alike.
#pragma once

#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "text/text.h"

// The run's two input files, by the host path each name led to when the
// loader opened it (run_files.h): a bulletin that is either would destroy the
// drive's data. Held by the run for as long as it writes bulletins; an empty
// path (of a RunInputs no loader has filled) names none.
struct RunInputs {
  HostPath control{};
  HostPath doors{};
};

// Whether an existing file may become a bulletin: 0, or why not (5). The null
// device may: NUL does without a bulletin. Anything else but a file on a disk
// may not (a FIFO would wait for a reader, a device is no file, a directory
// holds other files), nor a file with DOS's read-only mark, even where the
// host would let this process write it (root, wine). The run's create and
// `check`'s probe of it (platform/host_probe.h) refuse by this one rule.
int BulletinRefusal(const ExistingFile& file);

// Creates the bulletin `dosPath` names, or truncates it to empty when it
// exists. Refused with 5, before anything is truncated: what BulletinRefusal
// refuses, and one of `inputs` (the same file, whatever the name). An input
// is the file its name leads to at the time of the create, so a drive file
// the tools replaced during the run is no reason to refuse, and the one now
// in its place is not overwritten. A bulletin on a disk is flushed when it is
// closed; the null device is not.
int CreateBulletin(const RunInputs& inputs, const Text& dosPath, HostFile& file) noexcept;
