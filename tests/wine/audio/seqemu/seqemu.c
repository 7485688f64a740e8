/* Loaded into the Wine processes (LD_PRELOAD): the kernel's sequencer device /dev/snd/seq, emulated in user
 * space for a machine without sound hardware. An open of the device gives an event descriptor (never
 * readable, always writable, so that polling works), and the sequencer's ioctls are answered as a kernel
 * with one more client would: client 129, a generic MIDI port 0 that accepts every subscription. Every event
 * written to the device is taken at once; note and controller events go to $KUVIX_SEQ_LOG, one line each:
 * "<milliseconds> <kind> <channel> <key or parameter> <velocity or value>", the time on the monotonic clock.
 * Requests the emulation does not know are logged as "ioctl <number>" and answered with success. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <sound/asequencer.h>

/* Takes the place of libc's open, close, read, write and ioctl, and sends each call either to the
   emulation or on to the real function. An open of the device marks its descriptor in g_is_seq,
   and the other calls look there to choose. Written events pass from write through log_event to
   log_line, while requests go from ioctl to answer, which replies from constants and from the
   client name and port table kept here. That table belongs to the process, not to one open, so a
   second open sees the ports made through the first. */
#define DEVICE "/dev/snd/seq"
#define FDS 4096
/* Client queries walk upwards from this id to SYNTH_CLIENT, so it must stay the lower of the two. */
#define OWN_CLIENT 128
#define SYNTH_CLIENT 129
#define MAX_OWN_PORTS 16

static unsigned char g_is_seq[FDS];
static char g_own_name[64] = "Client";
/* Both the number of ports made and the number the next one gets: valid own ports are 0 to
   g_own_ports - 1. */
static int g_own_ports;
static char g_own_port_names[MAX_OWN_PORTS][64];

static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_close)(int);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_read)(int, void*, size_t);
static int (*real_ioctl)(int, unsigned long, ...);

/* RTLD_NEXT finds the definition after this library's own; a plain lookup could return the
   wrappers below, which would then call themselves. Each wrapper calls this before it uses a real_
   pointer, and one test covers all six. */
static void bind_real(void) {
    if (real_close) return;
    real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    real_open64 = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
}

/* The range is checked before the table is indexed, so -1 from a failed open is simply not a
   sequencer descriptor. */
static int is_seq(int fd) {
    return fd >= 0 && fd < FDS && g_is_seq[fd];
}

/* Needs bind_real to have run, as it writes through the real functions. The file is opened in
   append mode and closed again for each line, so lines from several processes add up in one log. */
static void log_line(const char* format, ...) {
    const char* name = getenv("KUVIX_SEQ_LOG");
    if (!name) return;
    char line[256];
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* For example, 12 s and 345600000 ns give "12345.600 ". */
    int n = snprintf(line, sizeof line, "%.3f ", now.tv_sec * 1000.0 + now.tv_nsec / 1e6);
    va_list args;
    va_start(args, format);
    n += vsnprintf(line + n, sizeof line - (size_t)n, format, args);
    va_end(args);
    /* vsnprintf returns the length the full text would have had, which can exceed the buffer. A
       total of 300 is cut to 254, so the newline lands on index 254 and 255 bytes are written. */
    if (n >= (int)sizeof line - 1) n = (int)sizeof line - 2;
    line[n++] = '\n';
    int fd = real_open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    real_write(fd, line, (size_t)n);
    real_close(fd);
}

static int open_device(void) {
    /* The counter starts at 0 and stays there, because write never passes data for a marked
       descriptor on to it; that is what keeps polls from reporting input. */
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0 && fd < FDS) g_is_seq[fd] = 1;
    log_line("open");
    return fd;
}

static int wants_device(const char* path) {
    return path && strcmp(path, DEVICE) == 0;
}

int open(const char* path, int flags, ...) {
    bind_real();
    if (wants_device(path)) return open_device();
    va_list args;
    va_start(args, flags);
    int mode = va_arg(args, int);
    va_end(args);
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    bind_real();
    if (wants_device(path)) return open_device();
    va_list args;
    va_start(args, flags);
    int mode = va_arg(args, int);
    va_end(args);
    return real_open64(path, flags, mode);
}

/* Fortified builds call these names when open is given no mode, so replacing open alone would miss
   them. */
int __open_2(const char* path, int flags) {
    return open(path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return open64(path, flags, 0);
}

int close(int fd) {
    bind_real();
    if (is_seq(fd)) {
        /* Cleared before the real close, since the system may hand the same number to another file
           at once. */
        g_is_seq[fd] = 0;
        log_line("close");
    }
    return real_close(fd);
}

/* No event ever comes in, so the answer is that of a non-blocking descriptor with nothing queued. */
ssize_t read(int fd, void* buffer, size_t count) {
    bind_real();
    if (is_seq(fd)) {
        errno = EAGAIN;
        return -1;
    }
    return real_read(fd, buffer, count);
}

/* The note and control views overlay the same bytes; the event type decides which one is
   meaningful. Other types leave no line. */
static void log_event(const struct snd_seq_event* e) {
    const struct snd_seq_ev_note* n = &e->data.note;
    const struct snd_seq_ev_ctrl* c = &e->data.control;
    switch (e->type) {
    case SNDRV_SEQ_EVENT_NOTEON:
        /* A note-on of velocity 0 is a note-off. */
        log_line("%s %u %u %u", n->velocity ? "on" : "off", n->channel, n->note, n->velocity);
        break;
    case SNDRV_SEQ_EVENT_NOTEOFF: log_line("off %u %u %u", n->channel, n->note, n->velocity); break;
    case SNDRV_SEQ_EVENT_CONTROLLER: log_line("control %u %u %d", c->channel, c->param, c->value); break;
    case SNDRV_SEQ_EVENT_PGMCHANGE: log_line("program %u %d", c->channel, c->value); break;
    default: break;
    }
}

ssize_t write(int fd, const void* buffer, size_t count) {
    bind_real();
    if (!is_seq(fd)) return real_write(fd, buffer, count);
    const unsigned char* p = buffer;
    size_t at = 0;
    /* A trailing piece shorter than one event is not logged, yet still counts as written. */
    while (at + sizeof(struct snd_seq_event) <= count) {
        const struct snd_seq_event* e = (const struct snd_seq_event*)(p + at);
        at += sizeof(struct snd_seq_event);
        /* A variable-length event is followed by its data, which must be skipped to reach the next
           header: with a 28-byte event and 5 bytes of data, the next starts at 33. The mask drops
           the top bit of the length, which is a flag. */
        if ((e->flags & SNDRV_SEQ_EVENT_LENGTH_MASK) == SNDRV_SEQ_EVENT_LENGTH_VARIABLE)
            at += e->data.ext.len & 0x7FFFFFFF;
        log_event(e);
    }
    return (ssize_t)count;
}

/* Any id other than OWN_CLIENT is described as the synth, so callers check the id first. */
static void fill_client(struct snd_seq_client_info* info, int client) {
    info->client = client;
    info->type = USER_CLIENT;
    snprintf(info->name, sizeof info->name, "%s", client == OWN_CLIENT ? g_own_name : "Kuvix Test Synth");
    info->num_ports = client == OWN_CLIENT ? g_own_ports : 1;
}

/* Fills the port's information; 0 when there is no such port. */
static int fill_port(struct snd_seq_port_info* info, int client, int port) {
    /* Happens before the port is looked up, so a failed query also blanks the caller's name. */
    memset(info->name, 0, sizeof info->name);
    if (client == SYNTH_CLIENT && port == 0) {
        strcpy(info->name, "Kuvix Test Synth Port");
        info->capability = SNDRV_SEQ_PORT_CAP_WRITE | SNDRV_SEQ_PORT_CAP_SUBS_WRITE;
        info->type = SNDRV_SEQ_PORT_TYPE_MIDI_GENERIC | SNDRV_SEQ_PORT_TYPE_HARDWARE;
        info->midi_channels = 16;
    } else if (client == OWN_CLIENT && port >= 0 && port < g_own_ports) {
        /* Fits because CREATE_PORT ends each stored name within its 64 bytes. */
        strcpy(info->name, g_own_port_names[port]);
        info->capability = SNDRV_SEQ_PORT_CAP_READ | SNDRV_SEQ_PORT_CAP_SUBS_READ;
        info->type = SNDRV_SEQ_PORT_TYPE_APPLICATION;
    } else {
        return 0;
    }
    info->addr.client = (unsigned char)client;
    info->addr.port = (unsigned char)port;
    return 1;
}

static int fail(int code) {
    errno = code;
    return -1;
}

/* Only the request's number is compared, so its direction and size bits play no part; ioctl has
   already checked the type letter. */
static int answer(unsigned long request, void* arg) {
    switch (_IOC_NR(request)) {
    case _IOC_NR(SNDRV_SEQ_IOCTL_PVERSION): *(int*)arg = SNDRV_PROTOCOL_VERSION(1, 0, 2); return 0;
    case _IOC_NR(SNDRV_SEQ_IOCTL_CLIENT_ID): *(int*)arg = OWN_CLIENT; return 0;
    case _IOC_NR(SNDRV_SEQ_IOCTL_SYSTEM_INFO): {
        struct snd_seq_system_info* s = arg;
        s->queues = 32;
        s->clients = 192;
        s->ports = 254;
        s->channels = 256;
        s->cur_clients = 2;
        s->cur_queues = 0;
        return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_CLIENT_INFO): {
        struct snd_seq_client_info* info = arg;
        if (info->client != OWN_CLIENT && info->client != SYNTH_CLIENT) return fail(ENOENT);
        fill_client(info, info->client);
        return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_CLIENT_INFO): {
        const struct snd_seq_client_info* info = arg;
        memcpy(g_own_name, info->name, sizeof g_own_name);
        /* The copied name may fill the whole array without a terminator. */
        g_own_name[sizeof g_own_name - 1] = 0;
        return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_QUERY_NEXT_CLIENT): {
        struct snd_seq_client_info* info = arg;
        /* -1 (or 255 in a byte) asks for the first client. */
        int after = info->client == 255 ? -1 : info->client;
        /* Starting from -1 the walk gives 128, then 129, then ENOENT, which ends the caller's
           enumeration. */
        int next = after < OWN_CLIENT ? OWN_CLIENT : after < SYNTH_CLIENT ? SYNTH_CLIENT : -1;
        if (next < 0) return fail(ENOENT);
        fill_client(info, next);
        return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_CREATE_PORT): {
        struct snd_seq_port_info* info = arg;
        /* Must come before the copy, which would otherwise write past the last name slot. */
        if (g_own_ports == MAX_OWN_PORTS) return fail(ENOMEM);
        memcpy(g_own_port_names[g_own_ports], info->name, 64);
        g_own_port_names[g_own_ports][63] = 0;
        info->addr.client = OWN_CLIENT;
        info->addr.port = (unsigned char)g_own_ports++;
        return 0;
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_PORT_INFO): {
        struct snd_seq_port_info* info = arg;
        return fill_port(info, info->addr.client, info->addr.port) ? 0 : fail(ENOENT);
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_QUERY_NEXT_PORT): {
        struct snd_seq_port_info* info = arg;
        /* The port is a byte, so 255 stands for -1 and starts at port 0. For the synth, 255 finds
           port 0 and the next query, for port 1, ends with ENOENT. */
        int client = info->addr.client, port = info->addr.port == 255 ? 0 : info->addr.port + 1;
        return fill_port(info, client, port) ? 0 : fail(ENOENT);
    }
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_CLIENT_POOL): {
        struct snd_seq_client_pool* pool = arg;
        pool->output_pool = 500;
        pool->input_pool = 1000;
        pool->output_room = 250;
        pool->output_free = 500;
        pool->input_free = 1000;
        return 0;
    }
    /* Subscriptions are logged but not stored, so there are none to report. */
    case _IOC_NR(SNDRV_SEQ_IOCTL_QUERY_SUBS):
    case _IOC_NR(SNDRV_SEQ_IOCTL_GET_SUBSCRIPTION): return fail(ENOENT);
    case _IOC_NR(SNDRV_SEQ_IOCTL_SUBSCRIBE_PORT): {
        const struct snd_seq_port_subscribe* s = arg;
        log_line("subscribe %u:%u %u:%u", s->sender.client, s->sender.port, s->dest.client, s->dest.port);
        return 0;
    }
    /* Accepted without effect. Deleting a port leaves g_own_ports as it is, so port numbers are
       not reused. */
    case _IOC_NR(SNDRV_SEQ_IOCTL_RUNNING_MODE):
    case _IOC_NR(SNDRV_SEQ_IOCTL_USER_PVERSION):
    case _IOC_NR(SNDRV_SEQ_IOCTL_DELETE_PORT):
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_PORT_INFO):
    case _IOC_NR(SNDRV_SEQ_IOCTL_UNSUBSCRIBE_PORT):
    case _IOC_NR(SNDRV_SEQ_IOCTL_SET_CLIENT_POOL):
    case _IOC_NR(SNDRV_SEQ_IOCTL_REMOVE_EVENTS): return 0;
    default: log_line("ioctl %#lx", (unsigned long)_IOC_NR(request)); return 0;
    }
}

int ioctl(int fd, unsigned long request, ...) {
    bind_real();
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    /* Requests of another type on the device, such as the general file ones, still reach the event
       descriptor underneath. */
    if (is_seq(fd) && _IOC_TYPE(request) == 'S') return answer(request, arg);
    return real_ioctl(fd, request, arg);
}
