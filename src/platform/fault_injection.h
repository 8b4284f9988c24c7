// Test builds only: makes the N-th file operation of a run fail with a chosen
// host error, so that every check site can be driven. The installed program is
// built without it and reads no environment.
#pragma once

// The steps of recording a pledge, after each of which a test build can be
// made to die as from SIGKILL (QVL_KILL_AT_STEP, the step's number).
enum class PledgeStep { Appended = 1, Replaced = 2, Marked = 3, ColourBulletin = 4, PlainBulletin = 5 };

#ifdef QUOVALEN_FAULT_INJECTION
void StepReached(PledgeStep step);
// The host error to report for this file operation, 0 for none. Set by
// QVL_FAULT_AT (which operation, counted from 1) and QVL_FAULT_ERRNO.
int InjectedFault();
#else
inline void StepReached(PledgeStep) {}
inline int InjectedFault() { return 0; }
#endif
