/*
 * Holds this host's notes on devices, limits and signals as one text, each line ending in a
 * newline.
 */
#include "platform/host_notes.h"

const char kHostNotes[] =
    "A bulletin named NUL is done without; CON, AUX, PRN, COMn and LPTn are\n"
    "devices not attached here (error 152). A file-size limit is error 101,\n"
    "disk full. A Ctrl-C set to be ignored stays ignored; SIGTERM and SIGHUP\n"
    "end the run at once, leaving the bulletins written so far.\n";
