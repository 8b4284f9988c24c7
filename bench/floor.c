/* The floor of a quovalen run: the same system calls, in the same order, and
   nothing else. It installs the signal actions, checks the standard
   descriptors, looks for the drive's lock file, looks up and reads the two
   input files record by record, looks
   up, creates (truncating what is there, once it has looked at the inputs
   again) and writes two files of the
   bulletins' sizes line by line, flushing each to the disk before it is
   closed, and writes the two console lines. Its instruction count is what starting a
   process and making those calls cost.

   Usage: floor COLOUR PLAIN LINES COLOUR_BYTES PLAIN_BYTES
   with COLOUR and PLAIN as DIR/NAME, the bulletins quovalen wrote. */
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char record[486];
static char line[256];

static void on_interrupt(int sig) {
  (void)sig;
  _exit(255);
}

static long number(const char *text) {
  long n = 0;
  for (; *text; ++text) n = n * 10 + (*text - '0');
  return n;
}

/* The name lookup quovalen makes: each component, then the file itself. */
static void look_up(const char *path) {
  struct stat st;
  const char *slash = strchr(path, '/');
  if (slash != NULL) {
    char dir[256];
    memcpy(dir, path, (size_t)(slash - path));
    dir[slash - path] = '\0';
    fstatat(AT_FDCWD, dir, &st, AT_SYMLINK_NOFOLLOW);
  }
  fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW);
}

static int open_input(const char *name) {
  struct stat st;
  look_up(name);
  fstatat(AT_FDCWD, name, &st, 0);
  int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  fstat(fd, &st);
  return fd;
}

/* `lines` writes that add up to `bytes`, as the bulletin's lines do. */
static void write_file(const char *path, long lines, long bytes) {
  struct stat st;
  look_up(path);
  fstatat(AT_FDCWD, path, &st, 0);
  int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  fstat(fd, &st);
  /* The inputs as they are now: a bulletin may not be one of them. */
  fstatat(AT_FDCWD, "QVL.CTL", &st, 0);
  fstatat(AT_FDCWD, "QVL.DAT", &st, 0);
  if (st.st_size > 0) ftruncate(fd, 0);
  memset(line, ' ', sizeof line);
  for (long i = 0; i < lines; ++i) {
    long size = bytes / lines + (i < bytes % lines ? 1 : 0);
    write(fd, line, (size_t)size);
  }
  fsync(fd);
  close(fd);
}

int main(int argc, char **argv) {
  if (argc != 6) return 2;
  struct sigaction action, inherited;
  memset(&action, 0, sizeof action);
  sigaction(SIGINT, NULL, &inherited);
  action.sa_handler = on_interrupt;
  sigaction(SIGINT, &action, NULL);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, NULL);
  sigaction(SIGXFSZ, &action, NULL);
  struct stat st;
  for (int fd = 0; fd <= 2; ++fd) fstat(fd, &st);
  /* The drive's lock file, which the bench drive has not. */
  open("QVL.LCK", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);

  int fd = open_input("QVL.CTL");
  read(fd, record, 486);
  close(fd);
  fd = open_input("QVL.DAT");
  for (int n = 1; n <= 50; ++n) {
    if (read(fd, record, 438) != 438) break;
    if (n == 50) break;
    off_t pos = lseek(fd, 0, SEEK_CUR);
    fstat(fd, &st);
    if (pos >= st.st_size) break;
  }
  close(fd);

  long lines = number(argv[3]);
  write_file(argv[1], lines, number(argv[4]));
  write(2, "OUT\\QVLCOL.ANS   created.\r\n", 27);
  write_file(argv[2], lines, number(argv[5]));
  write(2, "OUT\\QVLPLAIN.ASC created.\r\n", 27);
  return 0;
}
