/*
 * Keeps one process-wide hook and passes it each step reported here.
 */
#include "drive/pledge_steps.h"

namespace {

PledgeStepHook g_hook = nullptr;

}  // namespace

void SetPledgeStepHook(PledgeStepHook hook) { g_hook = hook; }

void StepReached(PledgeStep step) {
  if (g_hook != nullptr) g_hook(step);
}
