/* Loaded into the Wine process (LD_PRELOAD): a Linux pty forces 8 data bits and no parity on every
 * settings change, so this keeps the data bits and parity a program asked for on a pty and gives them back
 * when the settings are read, and logs each request in stty's words to $KUVIX_TERMIOS_LOG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#define KEPT (CSIZE | PARENB | PARODD)
#define FDS 1024

static tcflag_t g_kept[FDS];
static dev_t g_device[FDS];

static dev_t pty_device(int fd) {
    char link[64], path[256];
    struct stat st;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    if (strncmp(path, "/dev/pts/", 9) != 0 || fstat(fd, &st) != 0) return 0;
    return st.st_rdev;
}

static void log_request(const struct termios* t) {
    const char* name = getenv("KUVIX_TERMIOS_LOG");
    if (!name) return;
    FILE* f = fopen(name, "a");
    if (!f) return;
    static const char* sizes[] = {"cs5", "cs6", "cs7", "cs8"};
    static const struct { speed_t code; unsigned rate; } speeds[] = {
        {B300, 300}, {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    unsigned rate = 0;
    for (size_t i = 0; i < sizeof speeds / sizeof speeds[0]; ++i)
        if (cfgetospeed(t) == speeds[i].code) rate = speeds[i].rate;
    fprintf(f, "%u %s %sparenb %sparodd %scstopb\n", rate, sizes[(t->c_cflag & CSIZE) >> 4],
            t->c_cflag & PARENB ? "" : "-", t->c_cflag & PARODD ? "" : "-", t->c_cflag & CSTOPB ? "" : "-");
    fclose(f);
}

int tcsetattr(int fd, int action, const struct termios* t) {
    static int (*real)(int, int, const struct termios*);
    if (!real) real = (int (*)(int, int, const struct termios*))dlsym(RTLD_NEXT, "tcsetattr");
    dev_t device = fd >= 0 && fd < FDS ? pty_device(fd) : 0;
    if (!device) return real(fd, action, t);
    log_request(t);
    g_kept[fd] = t->c_cflag & KEPT;
    g_device[fd] = device;
    struct termios forced = *t;
    forced.c_cflag = (forced.c_cflag & ~KEPT) | CS8;
    return real(fd, action, &forced);
}

int tcgetattr(int fd, struct termios* t) {
    static int (*real)(int, struct termios*);
    if (!real) real = (int (*)(int, struct termios*))dlsym(RTLD_NEXT, "tcgetattr");
    int result = real(fd, t);
    if (result == 0 && fd >= 0 && fd < FDS && g_device[fd] && g_device[fd] == pty_device(fd))
        t->c_cflag = (t->c_cflag & ~KEPT) | g_kept[fd];
    return result;
}
