/* apps/mencoder/write_watch.so: preloaded into the system's mencoder by mencoder.exe. mencoder does
 * not look at the result of its writes: on a full disk it goes on, leaves a cut file and exits 0.
 * This library sees each write call fail and tells mencoder.exe which file it failed on, through the
 * pipe whose number QM_WRITE_WATCH_FD holds, one line per file: "<errno>\t<path>\n" (errno 0: a
 * stream's error flag, the cause unknown). Only regular files count, and not standard output or
 * standard error: those are the caller's redirections (logs), not the run's output. Each call is
 * passed on unchanged, with its result and errno. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
typedef ssize_t (*writev_fn)(int, const struct iovec*, int);
typedef int (*stream_fn)(FILE*);

static write_fn real_write;
static pwrite_fn real_pwrite, real_pwrite64;
static writev_fn real_writev;
static stream_fn real_fclose, real_fflush;

static int report_fd = -1;
static pthread_mutex_t report_lock = PTHREAD_MUTEX_INITIALIZER;
/* Files already reported: a full disk fails every later write to the same file too. */
static struct {
    dev_t dev;
    ino_t ino;
} reported[64];
static int reported_count;

static void resolve(void) {
    if (real_write) return;
    real_pwrite = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite");
    real_pwrite64 = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite64");
    real_writev = (writev_fn)dlsym(RTLD_NEXT, "writev");
    real_fclose = (stream_fn)dlsym(RTLD_NEXT, "fclose");
    real_fflush = (stream_fn)dlsym(RTLD_NEXT, "fflush");
    real_write = (write_fn)dlsym(RTLD_NEXT, "write");
}

__attribute__((constructor)) static void start(void) {
    resolve();
    const char* fd = getenv("QM_WRITE_WATCH_FD");
    if (fd && *fd) report_fd = atoi(fd);
}

/* What is known of a file before its descriptor goes: whether it counts, and its name. */
struct target {
    int counts;
    dev_t dev;
    ino_t ino;
    char path[4096];
};

static void describe(int fd, struct target* t) {
    struct stat st;
    t->counts = 0;
    if (report_fd < 0 || fd <= STDERR_FILENO || fd == report_fd) return;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    /* A stream's error flag also tells of a failed read: a file opened for reading does not count. */
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return;
    t->counts = 1;
    t->dev = st.st_dev;
    t->ino = st.st_ino;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, t->path, sizeof t->path - 1);
    if (n < 0) n = 0;
    t->path[n] = '\0';
}

static void report(const struct target* t, int error) {
    if (!t->counts) return;
    pthread_mutex_lock(&report_lock);
    int seen = 0;
    for (int i = 0; i < reported_count; ++i)
        if (reported[i].dev == t->dev && reported[i].ino == t->ino) seen = 1;
    if (!seen) {
        if (reported_count < (int)(sizeof reported / sizeof reported[0])) {
            reported[reported_count].dev = t->dev;
            reported[reported_count].ino = t->ino;
            ++reported_count;
        }
        char line[4200];
        int len = snprintf(line, sizeof line, "%d\t%s\n", error, t->path);
        if (len > (int)sizeof line - 1) len = (int)sizeof line - 1;
        if (len > 0) real_write(report_fd, line, (size_t)len);
    }
    pthread_mutex_unlock(&report_lock);
}

/* A failed write of the descriptor: everything but an interrupted or would-block call. */
static void check(int fd, ssize_t result, int error) {
    if (result >= 0 || error == EINTR || error == EAGAIN) return;
    struct target t;
    describe(fd, &t);
    report(&t, error);
}

ssize_t write(int fd, const void* buf, size_t count) {
    resolve();
    ssize_t r = real_write(fd, buf, count);
    int e = errno;
    check(fd, r, e);
    errno = e;
    return r;
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    resolve();
    ssize_t r = real_pwrite(fd, buf, count, offset);
    int e = errno;
    check(fd, r, e);
    errno = e;
    return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    resolve();
    ssize_t r = real_pwrite64(fd, buf, count, offset);
    int e = errno;
    check(fd, r, e);
    errno = e;
    return r;
}

ssize_t writev(int fd, const struct iovec* iov, int n) {
    resolve();
    ssize_t r = real_writev(fd, iov, n);
    int e = errno;
    check(fd, r, e);
    errno = e;
    return r;
}

/* A stream's buffered writes go through the C library's own write call, out of our sight; the
 * stream keeps an error flag, and flushing or closing it reports a failed flush. */
int fflush(FILE* stream) {
    resolve();
    if (!stream) return real_fflush(stream);
    int r = real_fflush(stream);
    int e = errno;
    if (r != 0 || ferror(stream)) {
        struct target t;
        describe(fileno(stream), &t);
        report(&t, r != 0 ? e : 0);
    }
    errno = e;
    return r;
}

int fclose(FILE* stream) {
    resolve();
    struct target t;
    int had_error = 0;
    if (stream) {
        describe(fileno(stream), &t);
        had_error = ferror(stream);
    } else {
        t.counts = 0;
    }
    int r = real_fclose(stream);
    int e = errno;
    if (r != 0 || had_error) report(&t, r != 0 ? e : 0);
    errno = e;
    return r;
}
