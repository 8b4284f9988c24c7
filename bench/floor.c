/* The floor of a quovalen run: the same system calls and nothing else. It
   reads the two input files record by record as quovalen does, writes two
   files of the bulletins' sizes line by line, and the two console lines. Its
   instruction count is what starting a process and making those calls cost. */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char record[486];
static char line[128];

static void write_file(const char *path, long lines, int width) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  memset(line, ' ', sizeof line);
  line[width] = '\r';
  line[width + 1] = '\n';
  for (long i = 0; i < lines; ++i) write(fd, line, (size_t)width + 2);
  close(fd);
}

int main(int argc, char **argv) {
  /* argv: colour file, plain file, lines, colour width, plain width */
  if (argc != 6) return 2;
  struct stat st;
  int fd = open("QVL.CTL", O_RDWR | O_CLOEXEC);
  fstat(fd, &st);
  read(fd, record, 486);
  close(fd);
  fd = open("QVL.DAT", O_RDWR | O_CLOEXEC);
  fstat(fd, &st);
  for (int n = 1; n <= 50; ++n) {
    if (read(fd, record, 438) != 438) break;
    if (n == 50) break;
    off_t pos = lseek(fd, 0, SEEK_CUR);
    fstat(fd, &st);
    if (pos >= st.st_size) break;
  }
  close(fd);
  long lines = 0;
  for (const char *p = argv[3]; *p; ++p) lines = lines * 10 + (*p - '0');
  int colourWidth = 0, plainWidth = 0;
  for (const char *p = argv[4]; *p; ++p) colourWidth = colourWidth * 10 + (*p - '0');
  for (const char *p = argv[5]; *p; ++p) plainWidth = plainWidth * 10 + (*p - '0');
  write_file(argv[1], lines, colourWidth);
  write(2, "OUT\\QVLCOL.ANS   created.\r\n", 27);
  write_file(argv[2], lines, plainWidth);
  write(2, "OUT\\QVLPLAIN.ASC created.\r\n", 27);
  return 0;
}
