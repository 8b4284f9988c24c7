// A process that dies right after the file operation that completes a chosen
// step of recording a pledge, as a kill would leave the drive there. The steps
// come in this order, each completed by one operation: the ledger's pending
// line appended, QVL.DAT replaced by its temporary, the line overwritten as
// applied, then the colour bulletin and the plain one closed. An operation
// counts only when it succeeds and the step before it is done, so the edit's
// other appends, replaces and overwrites (a settlement, a line marked
// dropped) and the files the door reads are not taken for a step.
#pragma once

#include "platform/host_operations.h"
#include "platform/tool_file_operations.h"

enum class PledgeStep { Appended = 1, Replaced = 2, Marked = 3, ColourBulletin = 4, PlainBulletin = 5 };

// Where a pledge has got to, and what is done at the step to die at.
struct PledgeSteps {
  int next = static_cast<int>(PledgeStep::Appended);
  int dieAt = 0;            // a PledgeStep's number; any other dies nowhere
  void (*die)() = nullptr;  // never returns
};

// `step` is done if it is the next one; `steps.die` is called when it is the
// one to die at.
void StepDone(PledgeSteps& steps, PledgeStep step);

class KillingToolFiles : public ToolFileOperationsWrapper {
 public:
  KillingToolFiles(ToolFileOperations& target, PledgeSteps& steps) : ToolFileOperationsWrapper(target), steps_(steps) {}

  Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                       const std::string& bytes, uint64_t& offset) override;
  Status ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) override;
  Status OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override;

 private:
  PledgeSteps& steps_;
};

class KillingHost : public HostOperationsWrapper {
 public:
  KillingHost(HostOperations& target, PledgeSteps& steps) : HostOperationsWrapper(target), steps_(steps) {}

  int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept override;
  int Close(HostFile& file) noexcept override;

 private:
  PledgeSteps& steps_;
  intptr_t bulletin_ = -1;  // the handle of the bulletin being written
};

// For the rest of the process, over the operations in use: dies by `die`
// right after step `dieAt` (1 to 5; 0 for none).
void UseKillAtStep(long dieAt, void (*die)());
