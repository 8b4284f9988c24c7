#include "support/pledge_kills.h"

void StepDone(PledgeSteps& steps, PledgeStep step) {
  int number = static_cast<int>(step);
  if (number != steps.next) return;
  ++steps.next;
  if (number == steps.dieAt) steps.die();
}

Status KillingToolFiles::AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                                       const std::string& bytes, uint64_t& offset) {
  Status status = ToolFileOperationsWrapper::AppendDurably(dir, name, start, bytes, offset);
  if (status.ok()) StepDone(steps_, PledgeStep::Appended);
  return status;
}

Status KillingToolFiles::ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp,
                                            const std::string& name) {
  Status status = ToolFileOperationsWrapper::ReplaceByTemporary(dir, temp, name);
  if (status.ok()) StepDone(steps_, PledgeStep::Replaced);
  return status;
}

Status KillingToolFiles::OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                          const std::string& bytes) {
  Status status = ToolFileOperationsWrapper::OverwriteDurably(dir, name, offset, bytes);
  if (status.ok()) StepDone(steps_, PledgeStep::Marked);
  return status;
}

int KillingHost::Close(HostFile& file) noexcept {
  // Only a bulletin is flushed before its close; the door's inputs are not.
  bool bulletin = file.sync;
  int code = HostOperationsWrapper::Close(file);
  if (code == 0 && bulletin)
    StepDone(steps_, steps_.next == static_cast<int>(PledgeStep::ColourBulletin) ? PledgeStep::ColourBulletin
                                                                                 : PledgeStep::PlainBulletin);
  return code;
}

void UseKillAtStep(long dieAt, void (*die)()) {
  if (dieAt == 0) return;
  static PledgeSteps steps;
  steps.dieAt = static_cast<int>(dieAt);
  steps.die = die;
  static KillingToolFiles tools(CurrentToolFileOperations(), steps);
  static KillingHost host(CurrentHostOperations(), steps);
  UseToolFileOperations(tools);
  UseHostOperations(host);
}
