// The steps of recording a pledge, each a point where a process killed leaves
// the drive in a state the next edit must settle. A hook set by a test (which
// kills the process there, say) is called at each; the programs set none.
#pragma once

enum class PledgeStep { Appended = 1, Replaced = 2, Marked = 3, ColourBulletin = 4, PlainBulletin = 5 };

using PledgeStepHook = void (*)(PledgeStep step);

// The hook StepReached calls; null (the programs' own) for none.
void SetPledgeStepHook(PledgeStepHook hook);

// The pledge has got past `step`.
void StepReached(PledgeStep step);
