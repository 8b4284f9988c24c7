// Ctrl-C: ends the run at once with exit code 255 and no report.
#pragma once

constexpr int kInterruptedExitCode = 255;

// Installs the Ctrl-C handler (unless Ctrl-C was set to be ignored when the
// program started), and makes a closed pipe and a file-size limit write errors
// rather than signals that end the program. SIGTERM and SIGHUP keep their
// default action.
void InstallInterruptHandler();
