// check against the run as another user: each situation of owners, groups,
// modes and a read-only drive directory made for real as root, then `qvltool
// check` and quovalen both run as the unprivileged user nobody in it. The
// check's whole report is written by hand, and what it foresees is what
// quovalen then does: its exit code, its report and its console.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/report.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The console line for each bulletin, colour before plain. A run that goes through prints both on
// standard error; one that stops at the plain bulletin has printed this one alone, which is why
// the two are kept apart.
constexpr const char kColourCreated[] = ".\\QVLCOL.ANS   created.\r\n";
constexpr const char kPlainCreated[] = ".\\QVLPLAIN.ASC created.\r\n";
// Closes the report of a check that found nothing to stop quovalen. Expect derives check's exit
// code from it: a report ending in this line must exit 0, any other 1.
constexpr const char kThrough[] = "quovalen would go through in .\n";

// The closing line of a report with errors. The number is that of the error lines above it:
// Mend(1) ends "1 problem to mend first", Mend(2) "2 problems to mend first".
std::string Mend(int problems) {
  return "quovalen would stop or do harm in .: " + std::to_string(problems) + " problem" + (problems > 1 ? "s" : "") +
         " to mend first\n";
}

// One row of the table that Expect plays through. With code 0 the location and console are not
// looked at, so such rows give nullptr for the location.
struct Situation {
  const char* name;
  std::function<void(const std::string& dir)> setUp;  // as root, on a starter drive that is nobody's
  std::string check;                                  // check's whole standard output
  int code;                                           // quovalen's exit code, 0 when it goes through
  const char* location;                               // and where its report says it stopped
  std::string console = "";                           // a stop's console: the bulletins made before it
};

// Holds what both tests need to run a program under another uid: nobody's ids and copies of the
// two programs. Expect plays one Situation; the group's drive test calls As directly with users of
// its own.
class CheckAsAnotherUserTest : public ::testing::Test {
 protected:
  // A skip here ends SetUp and keeps the test body from running, so the bodies may rely on being
  // root and on uid_ and gid_ being filled in.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run check and quovalen as another user";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody to run as";
    // Copied out at once, because getpwnam returns storage that a later lookup, such as the tests'
    // getpwuid, may overwrite.
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    // The programs from copies that nobody can reach.
    chmod(bin_.path().c_str(), 0755);
    // Each copy keeps its file name, since As finds a program as bin_ plus that name. Mode 0755 on
    // directory and copy lets every uid search the one and execute the other, wherever the build
    // tree lies and whatever its modes.
    for (const std::string& program : {QvltoolBinary(), QuovalenBinary()}) {
      std::string copy = bin_ / fs::path(program).filename().string();
      fs::copy_file(program, copy);
      chmod(copy.c_str(), 0755);
    }
  }

  // The user and group that own the starter drive in Expect, so a run fails only through what the
  // situation changed.
  RunResult AsNobody(const std::string& program, const std::string& dir, std::vector<std::string> args) const {
    return As(uid_, gid_, program, dir, std::move(args));
  }
  // As any user and group, root's too (0, 0).
  RunResult As(uid_t uid, gid_t gid, const std::string& program, const std::string& dir,
               std::vector<std::string> args) const {
    RunOptions options;
    options.args = std::move(args);
    // For uid 0 the options keep their defaults and the program runs as the test process itself,
    // which is root once SetUp has passed; the gid given is then not used.
    if (uid != 0) {
      options.uid = static_cast<int>(uid);
      options.gid = static_cast<int>(gid);
    }
    return RunProgram(bin_ / program, dir, options);
  }

  // Plays one situation on a drive of its own: make it, give it to nobody, let setUp spoil it,
  // then run check and quovalen on the same state. Check must come first, as quovalen writes the
  // bulletins. A failed ASSERT leaves only this call, so the situations after it are still tried.
  void Expect(const Situation& s) {
    SCOPED_TRACE(s.name);
    TempDir drive;
    ASSERT_EQ(RunQvltool(drive.path(), {"init"}).exitCode, 0);
    // init ran as root, so what it made is root's until here. The empty name stands for the drive
    // directory itself.
    for (const std::string& name :
         {std::string(), std::string("QVL.CTL"), std::string("QVL.DAT"), std::string("QVL.LCK")})
      ASSERT_EQ(chown((drive / name).c_str(), uid_, gid_), 0) << name;
    // Before setUp, so that a situation's own mode for the directory, such as 0555, is the one
    // that stays.
    chmod(drive.path().c_str(), 0755);
    s.setUp(drive.path());

    // Taken after setUp, so the comparison below sees only what check did. Root takes it, so files
    // that nobody may not read are in it too.
    const std::map<std::string, std::string> before = FilesUnder(drive.path());
    RunResult check = AsNobody("qvltool", drive.path(), {"check"});
    EXPECT_EQ(check.out, s.check);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.exitCode, s.check.ends_with(kThrough) ? 0 : 1);
    // The check made, emptied and changed nothing.
    EXPECT_EQ(FilesUnder(drive.path()), before);

    RunResult run = AsNobody("quovalen", drive.path(), {});
    // Going through means both bulletins were written: nothing on standard output, both lines on
    // standard error. For a stop, the expected console holds just the bulletins finished before
    // it.
    if (s.code == 0) {
      EXPECT_EQ(run.exitCode, 0) << run.out;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, std::string(kColourCreated) + kPlainCreated);
    } else {
      ExpectStop(run, s.code, s.location, s.console);
    }
    chmod(drive.path().c_str(), 0700);  // for its removal
  }

  // Zero until SetUp fills them in, and As takes uid 0 for root.
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  TempDir bin_;
};

// The mode is set last, so it stands as given even where a chown clears set-ID bits, and chmod is
// not narrowed by the umask. A failed ASSERT returns from this helper only; the caller goes on
// with the failure recorded.
void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Makes the starter drive's two bulletins as a nightly run as root does
// (root's, mode 0644 whatever the tests' umask).
void RootRan(const std::string& dir) {
  ASSERT_EQ(RunProgram(QuovalenBinary(), dir).exitCode, 0);
  for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) Own(dir + "/" + name, 0, 0, 0644);
}

TEST_F(CheckAsAnotherUserTest, EachVerdictIsWhatTheRunDoes) {
  const std::string me = getpwuid(uid_)->pw_name;
  // The error for a bulletin root owns in a directory nobody can write. Removing a file takes
  // write permission on its directory, not on the file, so `rm -f` is a remedy here.
  auto rootsBulletin = [&](const std::string& name, const std::string& mode) {
    return "error: ./" + name + " belongs to root (group root, mode " + mode + "), and this user, " + me +
           ", may not write it: quovalen stops with error 5; `rm -f ./" + name +
           "` lets quovalen make it anew, or run quovalen as root\n";
  };
  // The error for an input file. Unlike a bulletin it is not made anew by a run, so the advice is
  // to change its owner. Mode 0644 lets nobody read it, yet the run stops: quovalen needs write
  // access to its inputs.
  auto rootsInput = [&](const std::string& name) {
    return "error: " + name + " belongs to root (group root, mode 0644), and this user, " + me +
           ", may not write it: quovalen stops with error 5; run quovalen as root, or give the file to " + me +
           " (`chown " + me + " " + name + "`, as root)\n";
  };
  // The system applies just one class of mode bits: the owner's, else the group's, else the
  // others'. That is why 0664 helps when the group is nobody's but not when it is root's, and why
  // 0464 stops nobody on a file of its own: as owner it gets 4, read only, and the group's 6 never
  // counts.
  const Situation cases[] = {
      // clang-format off
      {"the bulletins nobody's", [&](const std::string& dir) {
         RootRan(dir);
         for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) Own(dir + "/" + name, uid_, gid_, 0644);
       },
       kThrough, 0, nullptr},
      {"the bulletins root's, from a run as root", RootRan,
       rootsBulletin("QVLCOL.ANS", "0644") + rootsBulletin("QVLPLAIN.ASC", "0644") + Mend(2), 5, kAtBulletinCreate},
      {"the bulletins root's, writable for nobody's group",
       [&](const std::string& dir) {
         RootRan(dir);
         for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) Own(dir + "/" + name, 0, gid_, 0664);
       },
       kThrough, 0, nullptr},
      {"the bulletins root's, writable for root's group",
       [&](const std::string& dir) {
         RootRan(dir);
         for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) Own(dir + "/" + name, 0, 0, 0664);
       },
       rootsBulletin("QVLCOL.ANS", "0664") + rootsBulletin("QVLPLAIN.ASC", "0664") + Mend(2), 5, kAtBulletinCreate},
      {"the bulletins root's, writable for every user",
       [&](const std::string& dir) {
         RootRan(dir);
         for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) Own(dir + "/" + name, 0, 0, 0666);
       },
       kThrough, 0, nullptr},
      {"only the plain bulletin root's",
       [&](const std::string& dir) {
         // The colour bulletin is nobody's again and is written first, so the run stops at the
         // plain one with the colour line already on its console.
         RootRan(dir);
         Own(dir + "/QVLCOL.ANS", uid_, gid_, 0644);
       },
       rootsBulletin("QVLPLAIN.ASC", "0644") + Mend(1), 5, kAtBulletinCreate, kColourCreated},
      {"a read-only drive directory with the bulletins",
       [&](const std::string& dir) {
         RootRan(dir);
         for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) Own(dir + "/" + name, uid_, gid_, 0644);
         // Overwriting a file that exists needs write permission on the file alone, so a 0555
         // directory does no harm while both bulletins are there.
         Own(dir, uid_, gid_, 0555);
       },
       kThrough, 0, nullptr},
      {"a read-only drive directory without the bulletins", [&](const std::string& dir) { Own(dir, uid_, gid_, 0555); },
       "error: bulletin_dir . is not writable for this user: quovalen stops with error 5\n" + Mend(1), 5,
       kAtBulletinCreate},
      {"a read-only drive directory with the colour bulletin only",
       [&](const std::string& dir) {
         // Only one bulletin is there to overwrite. The run rewrites it, then cannot create the
         // other in the 0555 directory: one problem, with the colour line printed before the stop.
         WriteFile(dir + "/QVLCOL.ANS", "old");
         Own(dir + "/QVLCOL.ANS", uid_, gid_, 0644);
         Own(dir, uid_, gid_, 0555);
       },
       "error: bulletin_dir . is not writable for this user: quovalen stops with error 5\n" + Mend(1), 5,
       kAtBulletinCreate, kColourCreated},
      {"a drive directory root's with nobody's bulletins",
       [&](const std::string& dir) {
         RootRan(dir);
         for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) Own(dir + "/" + name, uid_, gid_, 0644);
         // For nobody, 0755 on root's directory means no write permission, the same as 0555 on its
         // own; the bulletins, being nobody's, can still be overwritten.
         Own(dir, 0, 0, 0755);
       },
       kThrough, 0, nullptr},
      {"a drive directory root's with root's bulletins",
       [&](const std::string& dir) {
         RootRan(dir);
         // Nobody can neither write the bulletins nor remove them from root's directory, so the
         // advice differs from rootsBulletin's: no `rm -f`, but a change of owner.
         Own(dir, 0, 0, 0755);
       },
       "error: ./QVLCOL.ANS belongs to root (group root, mode 0644), and this user, " + me +
           ", may not write it: quovalen stops with error 5; run quovalen as root, or give the file to " + me +
           " (`chown " + me + " ./QVLCOL.ANS`, as root)\n"
           "error: ./QVLPLAIN.ASC belongs to root (group root, mode 0644), and this user, " + me +
           ", may not write it: quovalen stops with error 5; run quovalen as root, or give the file to " + me +
           " (`chown " + me + " ./QVLPLAIN.ASC`, as root)\n" + Mend(2),
       5, kAtBulletinCreate},
      {"QVL.CTL root's", [&](const std::string& dir) { Own(dir + "/QVL.CTL", 0, 0, 0644); },
       rootsInput("QVL.CTL") + Mend(1), 5, kAtControlOpen},
      {"QVL.DAT root's", [&](const std::string& dir) { Own(dir + "/QVL.DAT", 0, 0, 0644); },
       rootsInput("QVL.DAT") + Mend(1), 5, kAtDoorsOpen},
      {"QVL.CTL and QVL.DAT root's, unreadable for others",
       [&](const std::string& dir) {
         // Check names both files, while quovalen gets no further than the first it opens,
         // QVL.CTL; hence two problems but the stop at the control file.
         Own(dir + "/QVL.CTL", 0, 0, 0644);
         Own(dir + "/QVL.DAT", 0, 0, 0600);
       },
       rootsInput("QVL.CTL") +
           "error: QVL.DAT belongs to root (group root, mode 0600), and this user, " + me +
           ", may not write it: quovalen stops with error 5; run quovalen as root, or give the file to " + me +
           " (`chown " + me + " QVL.DAT`, as root)\n" + Mend(2),
       5, kAtControlOpen},
      {"QVL.DAT root's, writable for nobody's group", [&](const std::string& dir) { Own(dir + "/QVL.DAT", 0, gid_, 0664); },
       kThrough, 0, nullptr},
      {"QVL.CTL nobody's without its owner's write bit",
       [&](const std::string& dir) { Own(dir + "/QVL.CTL", uid_, gid_, 0464); },
       "error: QVL.CTL is this user's, " + me + "'s, without its owner's write bit (mode 0464): quovalen stops with "
       "error 5; chmod u+w QVL.CTL\n" + Mend(1),
       5, kAtControlOpen},
      // clang-format on
  };
  for (const Situation& s : cases) Expect(s);
}

// A drive shared by a group, as a board that runs doors as its own user has
// it: the directory nobody's, of a group of its own (setgid, group-writable),
// the board's user a member of that group, root's nightly job besides. Each
// of the three runs check and is told the same of what the others will meet;
// then each pledges, and the ones check named fail and only they.
TEST_F(CheckAsAnotherUserTest, OnAGroupsDriveEachUserIsToldWhatTheOthersWillMeet) {
  const gid_t board = 54322;  // the drive's group: no name, no members listed but the board's user
  // With no name for this uid, check has to print it as a number: "uid 54323".
  const uid_t boardUser = 54323;
  struct User {
    const char* name;
    uid_t uid;
    gid_t gid;
  };
  // The order counts: the pledges array of each case is indexed by it, {1, 0, 1} meaning that only
  // the board's user fails.
  const User users[] = {{"the drive's owner", uid_, gid_}, {"the board's user", boardUser, board}, {"root", 0, 0}};
  const std::string me = getpwuid(uid_)->pw_name, group = std::to_string(board);
  const std::string through = kThrough;
  // Added to the report only when root runs check, as it is about what other users could plant for
  // root's edits to meet.
  const std::string others = "warning: . can be written by " + me + " (its owner) and the members of group " + group +
                             ", besides root: they can put names of their own there (a symbolic link, a journal, a "
                             "file named like a temporary); root's edits act on no name they plant (they follow no "
                             "link to QVL.CTL, QVL.DAT or the ledger, and take no name from the journal)\n";
  // The starter drive's bulletins are made in its directory, not there yet.
  auto bulletins = [&](bool sticky) {
    // In a sticky directory a member cannot remove or rename another user's file, so a link can be
    // planted only where no bulletin stands yet; without the bit it can take an existing
    // bulletin's place.
    return "warning: bulletin_dir . can be written by the members of group " + group + ": any of them can put a " +
           "symbolic link " + (sticky ? "where a bulletin is not there yet" : "in a bulletin's place") +
           ", and a nightly run as root then overwrites the file it names, any file on the system; chmod g-w .\n";
  };
  // A ledger with no entries yet. The cases write it beforehand to fix the ledger's owner and mode
  // before anyone pledges.
  const std::string header =
      "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";
  struct {
    const char* name;
    std::function<void(const std::string& dir)> setUp;
    std::string said;  // check's lines of it, the same whoever runs it
    // Whether each user's pledge --from then goes through (1) or fails (0).
    int pledges[3];
  } cases[] = {
      // clang-format off
      {"every file the group's to write",
       [&](const std::string& dir) {
         WriteFile(dir + "/QVLEDGER.CSV", header);
         Own(dir + "/QVLEDGER.CSV", uid_, board, 0664);
       },
       "", {1, 1, 1}},
      {"a ledger root made as root's own, 0644",
       [&](const std::string& dir) {
         // Neither the directory's owner nor the group's members can write this file, so both fail
         // and only root's pledge goes through.
         WriteFile(dir + "/QVLEDGER.CSV", header);
         Own(dir + "/QVLEDGER.CSV", 0, 0, 0644);
       },
       "warning: QVLEDGER.CSV belongs to root (group root, mode 0644): " + me +
           ", who owns the drive's directory, and the members of group " + group +
           " cannot add a line to it, so their pledges with --from and the door's pledges fail; `chown " + me + ":" +
           group + " QVLEDGER.CSV && chmod ug+w QVLEDGER.CSV` (as root) in the drive's directory\n",
       {0, 0, 1}},
      {"a lock file the board's user made without the group's write bit",
       [&](const std::string& dir) { Own(dir + "/QVL.LCK", boardUser, board, 0644); },
       "warning: QVL.LCK belongs to uid " + std::to_string(boardUser) + " (group " + group + ", mode 0644): " + me +
           ", who owns the drive's directory, and the members of group " + group +
           " cannot take the drive's lock in it, so every edit of theirs and the door's pledges fail; `chown " + me +
           ":" + group + " QVL.LCK && chmod ug+w QVL.LCK` (as root) in the drive's directory\n",
       {0, 1, 1}},
      {"a ledger of the owner's without the group's write bit",
       [&](const std::string& dir) {
         // The owner can still add lines, the group can only read. The owner can mend this without
         // root, so the advice leaves out "(as root)".
         WriteFile(dir + "/QVLEDGER.CSV", header);
         Own(dir + "/QVLEDGER.CSV", uid_, board, 0644);
       },
       "warning: QVLEDGER.CSV belongs to " + me + " (group " + group + ", mode 0644): the members of group " + group +
           " cannot add a line to it, so their pledges with --from and the door's pledges fail; `chgrp " + group +
           " QVLEDGER.CSV && chmod g+w QVLEDGER.CSV` in the drive's directory\n",
       {1, 0, 1}},
      {"a sticky directory",
       [&](const std::string& dir) { ASSERT_EQ(chmod(dir.c_str(), 03775), 0); },
       "warning: . has the sticky bit, so only " + me + " and root may replace QVL.CTL, which " + me +
           " owns: the members of group " + group + " cannot edit it, nor pledge through the door; `chmod -t .`\n" +
           "warning: . has the sticky bit, so only " + me + " and root may replace QVL.DAT, which " + me +
           " owns: the members of group " + group + " cannot edit it, nor pledge through the door; `chmod -t .`\n",
       {1, 0, 1}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir drive;
    ASSERT_EQ(RunQvltool(drive.path(), {"init"}).exitCode, 0);
    for (const char* name : {"QVL.CTL", "QVL.DAT", "QVL.LCK"}) Own(drive / name, uid_, board, 0664);
    // The setgid bit, 02000, makes files created here take the directory's group. The sticky case
    // sets 03775, these same bits plus 01000.
    Own(drive.path(), uid_, board, 02775);
    // After the sound state is in place, so each case states only the one thing that departs from
    // it.
    c.setUp(drive.path());
    // All three checks come before any pledge, since a pledge changes the files that the reports
    // describe.
    for (const User& user : users) {
      SCOPED_TRACE(std::string("check as ") + user.name);
      RunResult check = As(user.uid, user.gid, "qvltool", drive.path(), {"check"});
      EXPECT_EQ(check.err, "");
      // The lines come in a fixed order: the bulletin warning, the case's own, root's extra one,
      // the verdict. The word "sticky" in a case's text picks the bulletin warning's wording, so a
      // new case must use it only for a sticky directory. Warnings alone still end in the
      // going-through line.
      EXPECT_EQ(check.out, bulletins(c.said.find("sticky") != std::string::npos) + c.said +
                               (user.uid == 0 ? others : "") + through);
    }
    // The pledges follow one another on the same drive, so a later user meets the files as an
    // earlier one's edit left them: in the first case the board's user must still be able to edit
    // after the owner has.
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string("pledge as ") + users[i].name);
      // With --from the pledge needs the lock, QVL.DAT and the ledger; without it the ledger gets
      // no line, and the ledger cases would not fail.
      RunResult pledge = As(users[i].uid, users[i].gid, "qvltool", drive.path(), {"pledge", "--from", "Jo", "2", "1"});
      EXPECT_EQ(pledge.exitCode == 0, c.pledges[i] == 1) << pledge.err;
    }
    chmod(drive.path().c_str(), 0700);  // for its removal
  }
}

}  // namespace
