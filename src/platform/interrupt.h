// Ctrl-C: ends the run at once with exit code 255 and no report.
#pragma once

constexpr int kInterruptedExitCode = 255;

// Installs the Ctrl-C handler, and makes a closed pipe a write error rather
// than a signal that ends the program.
void InstallInterruptHandler();
