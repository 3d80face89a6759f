/* Fault injection for the write paths, loaded with LD_PRELOAD into the program under test.
 *
 * It counts the file calls (open, write, fsync, flock, rename, unlink, close and their relatives) that
 * touch files below TOLVARIN_FAULT_ROOT: calls that name such a path, and calls on a descriptor
 * opened from one. The call numbered TOLVARIN_FAULT_AT (from 1) fails as TOLVARIN_FAULT_KIND says:
 *   eio     the call is not made and fails with EIO (close: made, then reported failed)
 *   enospc  the same with ENOSPC, as on a full disk
 *   kill    the process is killed (SIGKILL) before the call is made
 * Each counted call is appended to TOLVARIN_FAULT_LOG as "name<TAB>path" (the path of the
 * descriptor for descriptor calls). Counting starts at once, or, when TOLVARIN_FAULT_ARMED is
 * "0", at the program's call of tolvarin_fault_arm(). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Descriptors at or above this number are not tracked, so calls on them are never counted. */
#define MAX_FDS 4096

/* The resolved form of TOLVARIN_FAULT_ROOT; call paths are only made absolute, never resolved, so
   they match only when they begin with this exact text. */
static char root[PATH_MAX];
/* Stays 0 when the root is unset or cannot be resolved, and then below() rejects every path, so
   nothing is counted. */
static size_t rootLength;
/* Counted calls are numbered from 1, so 0, from an unset or non-numeric value, never fails a call. */
static long faultAt;
static int faultErrno;
static int faultKill;
static long counted;
/* 1 unless TOLVARIN_FAULT_ARMED is "0". */
static int armed = 1;
/* The log is written with real_write, so its own writes are never counted. */
static int logFd = -1;
/* For each tracked descriptor, a heap copy of its absolute path below the root, or NULL; freed on
   reuse of the number or on close. */
static char* fdPaths[MAX_FDS];

/* Looked up once at load, since logCall and close use them on every call. */
static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_close)(int);

/* The driver finds this with dlsym, so it must stay an exported symbol. */
void tolvarin_fault_arm(void) {
    armed = 1;
}

/* RTLD_NEXT skips this library and finds the function it overrides. */
static void* next(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

/* Runs when the library is loaded, before the program's main. */
__attribute__((constructor)) static void init(void) {
    real_write = next("write");
    real_close = next("close");
    const char* r = getenv("TOLVARIN_FAULT_ROOT");
    if (r && *r && realpath(r, root)) rootLength = strlen(root);
    const char* at = getenv("TOLVARIN_FAULT_AT");
    faultAt = at ? atol(at) : 0;
    const char* kind = getenv("TOLVARIN_FAULT_KIND");
    /* Any kind other than kill or enospc, or none, fails with EIO. */
    if (kind && strcmp(kind, "kill") == 0)
        faultKill = 1;
    else if (kind && strcmp(kind, "enospc") == 0)
        faultErrno = ENOSPC;
    else
        faultErrno = EIO;
    const char* a = getenv("TOLVARIN_FAULT_ARMED");
    if (a && strcmp(a, "0") == 0) armed = 0;
    const char* log = getenv("TOLVARIN_FAULT_LOG");
    if (log && *log) {
        /* The real open is used so opening the log is neither counted nor tracked; O_CLOEXEC keeps
           it out of programs started with exec. */
        int (*real_open)(const char*, int, ...) = next("open");
        logFd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
}

/* The absolute form of path (relative to dirfd or the current folder), without resolving links. */
static void absolute(int dirfd, const char* path, char* out) {
    /* Absolute paths are kept as written, any ".." included. */
    if (path[0] == '/') {
        snprintf(out, PATH_MAX, "%s", path);
        return;
    }
    char base[PATH_MAX] = "";
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base)) base[0] = 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        /* readlink writes no terminator, so one is added; on failure base is empty and the result
           is "/" followed by the path. */
        ssize_t n = readlink(link, base, sizeof base - 1);
        base[n > 0 ? n : 0] = 0;
    }
    snprintf(out, PATH_MAX, "%s/%s", base, path);
}

static int below(const char* path) {
    /* The character after the prefix must end a component: with root /t/r, both /t/r and /t/r/x
       are below but /t/r2 is not. */
    return rootLength > 0 && strncmp(path, root, rootLength) == 0 &&
           (path[rootLength] == '/' || path[rootLength] == 0);
}

static void logCall(const char* name, const char* path) {
    if (logFd < 0) return;
    char line[PATH_MAX + 64];
    int n = snprintf(line, sizeof line, "%s\t%s\n", name, path);
    /* snprintf returns the untruncated length, so a long line is cut to the buffer less its
       terminator. */
    if (n > 0) real_write(logFd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
}

/* Counts a call on path; true when it is the one to fail (errno is then set). A kill never
 * returns. */
static int faultHere(const char* name, const char* path) {
    /* Nothing is counted before arming or outside the root. */
    if (!armed || !path || !below(path)) return 0;
    ++counted;
    /* The call is logged before the fault, so the log ends with the failed or killed call. */
    logCall(name, path);
    if (counted != faultAt) return 0;
    if (faultKill) {
        /* SIGKILL cannot be caught; pause waits until it arrives, so the call is never made. */
        kill(getpid(), SIGKILL);
        for (;;)
            pause();
    }
    errno = faultErrno;
    return 1;
}

static int faultAtPath(const char* name, int dirfd, const char* path) {
    if (!path) return 0;
    char full[PATH_MAX];
    absolute(dirfd, path, full);
    return faultHere(name, full);
}

static int faultAtFd(const char* name, int fd) {
    /* Only descriptors opened below the root have a path, so calls on other descriptors are never
       counted. */
    if (fd < 0 || fd >= MAX_FDS || !fdPaths[fd]) return 0;
    return faultHere(name, fdPaths[fd]);
}

static void remember(int fd, int dirfd, const char* path) {
    if (fd < 0 || fd >= MAX_FDS || !path) return;
    char full[PATH_MAX];
    absolute(dirfd, path, full);
    /* A descriptor number may come back after a close not seen here, so any old path is freed
       first; a failed open (fd −1) stores nothing. */
    free(fdPaths[fd]);
    fdPaths[fd] = below(full) ? strdup(full) : NULL;
}

static void forget(int fd) {
    if (fd < 0 || fd >= MAX_FDS) return;
    free(fdPaths[fd]);
    fdPaths[fd] = NULL;
}

static int openCommon(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
    static int (*real_openat)(int, const char*, int, ...);
    if (!real_openat) real_openat = next("openat");
    /* The fault comes before the real call, so a failed open creates and truncates nothing; every
       open variant is logged as "open". */
    if (faultAtPath(name, dirfd, path)) return -1;
    int fd = real_openat(dirfd, path, flags, mode);
    remember(fd, dirfd, path);
    return fd;
}

static mode_t modeArg(int flags, va_list ap) {
    /* The mode argument is passed only with O_CREAT or O_TMPFILE, and arrives promoted to int. */
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("open", AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("open", dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("open", dirfd, path, flags, mode);
}
/* The fortified entry points take no mode argument. */
int __open_2(const char* path, int flags) {
    return openCommon("open", AT_FDCWD, path, flags, 0);
}
int __open64_2(const char* path, int flags) {
    return openCommon("open", AT_FDCWD, path, flags, 0);
}
int __openat_2(int dirfd, const char* path, int flags) {
    return openCommon("open", dirfd, path, flags, 0);
}
int creat(const char* path, mode_t mode) {
    return openCommon("open", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    /* Every write variant is logged as "write". */
    if (faultAtFd("write", fd)) return -1;
    return real_write(fd, buffer, count);
}
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) real = next("pwrite");
    if (faultAtFd("write", fd)) return -1;
    return real(fd, buffer, count, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) real = next("pwrite64");
    if (faultAtFd("write", fd)) return -1;
    return real(fd, buffer, count, offset);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
    static ssize_t (*real)(int, const struct iovec*, int);
    if (!real) real = next("writev");
    if (faultAtFd("write", fd)) return -1;
    return real(fd, iov, count);
}

int flock(int fd, int operation) {
    static int (*real)(int, int);
    if (!real) real = next("flock");
    if (faultAtFd("flock", fd)) return -1;
    return real(fd, operation);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = next("fsync");
    if (faultAtFd("fsync", fd)) return -1;
    return real(fd);
}
int fdatasync(int fd) {
    static int (*real)(int);
    if (!real) real = next("fdatasync");
    if (faultAtFd("fsync", fd)) return -1;
    return real(fd);
}
int ftruncate(int fd, off_t size) {
    static int (*real)(int, off_t);
    if (!real) real = next("ftruncate");
    if (faultAtFd("ftruncate", fd)) return -1;
    return real(fd, size);
}
int ftruncate64(int fd, off_t size) {
    static int (*real)(int, off_t);
    if (!real) real = next("ftruncate64");
    if (faultAtFd("ftruncate", fd)) return -1;
    return real(fd, size);
}
int fchmod(int fd, mode_t mode) {
    static int (*real)(int, mode_t);
    if (!real) real = next("fchmod");
    if (faultAtFd("fchmod", fd)) return -1;
    return real(fd, mode);
}

int close(int fd) {
    /* Checked before forget so the path is still known; the real close is made anyway so the
       descriptor is released, and only its result becomes a failure. */
    const int fault = faultAtFd("close", fd);
    forget(fd);
    const int r = real_close(fd);
    if (fault) {
        errno = faultErrno;
        return -1;
    }
    return r;
}

static int renameCommon(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static int (*real)(int, const char*, int, const char*, unsigned);
    if (!real) real = next("renameat2");
    char a[PATH_MAX], b[PATH_MAX];
    absolute(fromDir, from, a);
    absolute(toDir, to, b);
    /* A rename counts once when either side is below the root, logged with the destination when it
       is below, else the source. */
    if (below(a) || below(b)) {
        if (faultHere("rename", below(b) ? b : a)) return -1;
    }
    /* When renameat2 cannot be found, renameat is used and the flags are not passed on. */
    if (real) return real(fromDir, from, toDir, to, flags);
    static int (*plain)(int, const char*, int, const char*);
    if (!plain) plain = next("renameat");
    return plain(fromDir, from, toDir, to);
}
int rename(const char* from, const char* to) {
    return renameCommon(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return renameCommon(fromDir, from, toDir, to, 0);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return renameCommon(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (!real) real = next("unlink");
    if (faultAtPath("unlink", AT_FDCWD, path)) return -1;
    return real(path);
}
int unlinkat(int dirfd, const char* path, int flags) {
    static int (*real)(int, const char*, int);
    if (!real) real = next("unlinkat");
    /* AT_REMOVEDIR makes this a folder removal, logged as rmdir. */
    if (faultAtPath((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", dirfd, path)) return -1;
    return real(dirfd, path, flags);
}
int rmdir(const char* path) {
    static int (*real)(const char*);
    if (!real) real = next("rmdir");
    if (faultAtPath("rmdir", AT_FDCWD, path)) return -1;
    return real(path);
}
int remove(const char* path) {
    static int (*real)(const char*);
    if (!real) real = next("remove");
    /* remove is logged as unlink, whether the path is a file or a folder. */
    if (faultAtPath("unlink", AT_FDCWD, path)) return -1;
    return real(path);
}
int mkdir(const char* path, mode_t mode) {
    static int (*real)(const char*, mode_t);
    if (!real) real = next("mkdir");
    /* mkdir paths are taken relative to the current folder, mkdirat's relative to dirfd. */
    if (faultAtPath("mkdir", AT_FDCWD, path)) return -1;
    return real(path, mode);
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
    static int (*real)(int, const char*, mode_t);
    if (!real) real = next("mkdirat");
    if (faultAtPath("mkdir", dirfd, path)) return -1;
    return real(dirfd, path, mode);
}
