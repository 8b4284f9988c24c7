// Test builds only: makes the N-th file operation of a run fail with a chosen
// host error, so that every check site can be driven. The installed program is
// built without it and reads no environment.
#pragma once

#ifdef QUOVALEN_FAULT_INJECTION
// The host error to report for this file operation, 0 for none. Set by
// QVL_FAULT_AT (which operation, counted from 1) and QVL_FAULT_ERRNO.
int InjectedFault();
#else
inline int InjectedFault() { return 0; }
#endif
