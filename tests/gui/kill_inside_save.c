/* Loaded into the note with LD_PRELOAD by the window tests: kills the note with SIGKILL at a
 * chosen point inside the write of its data file, so that a test knows where the save stopped.
 *
 * VOKIL_KILL_AT="STEP:N" names the point, counted from the start of the process:
 *   write:N    the Nth write() to the data file or its new file: half of its bytes are written,
 *              then the kill (the new file is torn)
 *   fsync:N    just before the Nth fsync() or fdatasync() of such a file
 *   link:N     just after the Nth link that gives a save's unnamed new file its temporary name
 *   rename:N   just before the Nth rename onto the data file's name
 *   renamed:N  just after it
 * VOKIL_KILL_NAME is the data file's name ("vokil.dat" unless set). The files watched are those
 * opened for writing under that name, under its temporary names (".NAME.tmp-..."), or unnamed
 * (O_TMPFILE) ones. Without VOKIL_KILL_AT every call just goes on to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxWatched = 65536 };

static unsigned char watched[kMaxWatched];
static char step[16];
static long target;     /* the N of STEP:N; 0 means no kill */
static long counted;    /* calls of STEP seen so far */
static const char* name = "vokil.dat";

__attribute__((constructor)) static void ReadChoice(void) {
  const char* choice = getenv("VOKIL_KILL_AT");
  const char* chosen_name = getenv("VOKIL_KILL_NAME");
  if (chosen_name != NULL && *chosen_name != '\0') name = chosen_name;
  if (choice == NULL) return;
  const char* colon = strchr(choice, ':');
  if (colon == NULL || (size_t)(colon - choice) >= sizeof step) return;
  memcpy(step, choice, (size_t)(colon - choice));
  target = strtol(colon + 1, NULL, 10);
}

static void* Next(const char* symbol) {
  void* found = dlsym(RTLD_NEXT, symbol);
  if (found == NULL) {
    fprintf(stderr, "kill_inside_save: no %s\n", symbol);
    abort();
  }
  return found;
}

/* Whether this call of `kind` is the one to kill at. */
static int Reached(const char* kind) {
  if (target <= 0 || strcmp(step, kind) != 0) return 0;
  return ++counted == target;
}

static void Die(void) {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

static const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash == NULL ? path : slash + 1;
}

static int IsTempName(const char* path) {
  const char* base = BaseName(path);
  const size_t length = strlen(name);
  return base[0] == '.' && strncmp(base + 1, name, length) == 0 &&
         strncmp(base + 1 + length, ".tmp-", 5) == 0;
}

static int IsDataName(const char* path) { return strcmp(BaseName(path), name) == 0; }

static void Watch(int fd, const char* path, int flags) {
  if (fd < 0 || fd >= kMaxWatched) return;
  const int writing = (flags & O_ACCMODE) != O_RDONLY;
  const int unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  watched[fd] = writing && (unnamed || IsDataName(path) || IsTempName(path));
}

static int IsWatched(int fd) { return fd >= 0 && fd < kMaxWatched && watched[fd]; }

static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                     : 0;
}

int open(const char* path, int flags, ...) {
  static int (*next)(const char*, int, ...);
  if (next == NULL) next = Next("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  const int fd = next(path, flags, mode);
  Watch(fd, path, flags);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static int (*next)(const char*, int, ...);
  if (next == NULL) next = Next("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  const int fd = next(path, flags, mode);
  Watch(fd, path, flags);
  return fd;
}

int openat(int folder, const char* path, int flags, ...) {
  static int (*next)(int, const char*, int, ...);
  if (next == NULL) next = Next("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  const int fd = next(folder, path, flags, mode);
  Watch(fd, path, flags);
  return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
  static int (*next)(int, const char*, int, ...);
  if (next == NULL) next = Next("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  const int fd = next(folder, path, flags, mode);
  Watch(fd, path, flags);
  return fd;
}

int close(int fd) {
  static int (*next)(int);
  if (next == NULL) next = Next("close");
  if (fd >= 0 && fd < kMaxWatched) watched[fd] = 0;
  return next(fd);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static ssize_t (*next)(int, const void*, size_t);
  if (next == NULL) next = Next("write");
  if (IsWatched(fd) && Reached("write")) {
    (void)next(fd, bytes, size > 1 ? size / 2 : size);
    Die();
  }
  return next(fd, bytes, size);
}

int fsync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = Next("fsync");
  if (IsWatched(fd) && Reached("fsync")) Die();
  return next(fd);
}

int fdatasync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = Next("fdatasync");
  if (IsWatched(fd) && Reached("fsync")) Die();
  return next(fd);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static int (*next)(int, const char*, int, const char*, int);
  if (next == NULL) next = Next("linkat");
  const int result = next(from_folder, from, to_folder, to, flags);
  if (result == 0 && IsTempName(to) && Reached("link")) Die();
  return result;
}

/* The kill before a rename onto the data file's name, if this is the one. */
static void BeforeRename(const char* to) {
  if (IsDataName(to) && Reached("rename")) Die();
}

/* The kill after a rename onto the data file's name, if this is the one. */
static int AfterRename(const char* to, int result) {
  if (result == 0 && IsDataName(to) && Reached("renamed")) Die();
  return result;
}

int rename(const char* from, const char* to) {
  static int (*next)(const char*, const char*);
  if (next == NULL) next = Next("rename");
  BeforeRename(to);
  return AfterRename(to, next(from, to));
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static int (*next)(int, const char*, int, const char*);
  if (next == NULL) next = Next("renameat");
  BeforeRename(to);
  return AfterRename(to, next(from_folder, from, to_folder, to));
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  static int (*next)(int, const char*, int, const char*, unsigned);
  if (next == NULL) next = Next("renameat2");
  BeforeRename(to);
  return AfterRename(to, next(from_folder, from, to_folder, to, flags));
}
