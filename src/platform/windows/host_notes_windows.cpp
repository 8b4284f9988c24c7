/*
 * Supplies the Windows host's device and Ctrl-Break notes as two LF-ended lines.
 */
#include "platform/host_notes.h"

const char kHostNotes[] =
    "NUL, CON, AUX, PRN, COMn and LPTn are Windows' own devices; a bulletin\n"
    "named NUL is done without. Ctrl-Break ends the run as Ctrl-C does.\n";
