/*
 * Two wrappers share one PledgeSteps: each passes its operation on first and reports a step to
 * StepDone only on success. StepDone keeps the order and calls `die` from inside the wrapper,
 * before the caller learns the result.
 */
#include "support/pledge_kills.h"

void StepDone(PledgeSteps& steps, PledgeStep step) {
  int number = static_cast<int>(step);
  // Out of turn, nothing moves: with `next` at 2 another append (1) is ignored, and once `next` is
  // 6 no step matches.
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

Status KillingToolFiles::OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                          const std::string& bytes) {
  Status status = ToolFileOperationsWrapper::OverwriteInPlace(dir, name, offset, bytes);
  if (status.ok()) StepDone(steps_, PledgeStep::Marked);
  return status;
}

// The door opens no file for writing but the bulletins.
int KillingHost::OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened,
                                WriteRefusal refusal) noexcept {
  int code = HostOperationsWrapper::OpenForWriting(dosPath, file, opened, refusal);
  bulletin_ = code == 0 ? file.handle : -1;
  return code;
}

int KillingHost::Close(HostFile& file) noexcept {
  // Settled before the wrapped Close runs, so it does not depend on what that leaves in `file`.
  bool bulletin = file.handle != -1 && file.handle == bulletin_;
  if (bulletin) bulletin_ = -1;
  int code = HostOperationsWrapper::Close(file);
  if (code == 0 && bulletin)
    StepDone(steps_, steps_.next == static_cast<int>(PledgeStep::ColourBulletin) ? PledgeStep::ColourBulletin
                                                                                 : PledgeStep::PlainBulletin);
  return code;
}

void UseKillAtStep(long dieAt, void (*die)()) {
  if (dieAt == 0) return;
  // Static, as the installed wrappers and the steps they refer to are used after this call
  // returns.
  static PledgeSteps steps;
  steps.dieAt = static_cast<int>(dieAt);
  steps.die = die;
  static KillingToolFiles tools(CurrentToolFileOperations(), steps);
  static KillingHost host(CurrentHostOperations(), steps);
  UseToolFileOperations(tools);
  UseHostOperations(host);
}
