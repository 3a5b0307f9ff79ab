/*
 * Preloaded into the server by the fast cycle benchmark: notes the time of
 * every KRS command packet as the server writes it to the line, and of
 * every pause a thread begins, into a file the benchmark made and names in
 * DBS_WIRE_STAMPS. Each note costs a clock read and an atomic add; nothing
 * is allocated, nothing waits.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "wire_stamps.h"

static ssize_t (*realWrite)(int, const void *, size_t);
static int (*realNanosleep)(const struct timespec *, struct timespec *);
static int (*realClockNanosleep)(clockid_t, int, const struct timespec *, struct timespec *);

static TWireStampFile *stamps;
static _Thread_local uint32_t threadId;

/* dlsym gives an object pointer; the copy makes it the function's. */
static void Find(void *function, const char *name) {
    void *found = dlsym(RTLD_NEXT, name);
    memcpy(function, &found, sizeof found);
}

__attribute__((constructor)) static void Open(void) {
    Find(&realWrite, "write");
    Find(&realNanosleep, "nanosleep");
    Find(&realClockNanosleep, "clock_nanosleep");
    const char *path = getenv(kWireStampsVariable);
    if (path == NULL) return;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void *map = mmap(NULL, sizeof(TWireStampFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map != MAP_FAILED) stamps = (TWireStampFile *)map;
}

static void Note(uint8_t kind, const uint8_t *bytes, size_t length) {
    if (stamps == NULL) return;
    if (threadId == 0) threadId = (uint32_t)syscall(SYS_gettid);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t k = atomic_fetch_add_explicit(&stamps->count, 1, memory_order_relaxed);
    if (k >= kWireStampsMax) return;
    TWireStamp *stamp = &stamps->stamps[k];
    stamp->nanoseconds = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
    stamp->thread = threadId;
    stamp->kind = kind;
    stamp->length = (uint8_t)(length < 3 ? length : 3);
    for (size_t i = 0; i < stamp->length; ++i) stamp->bytes[i] = bytes[i];
}

ssize_t write(int fd, const void *data, size_t length) {
    /* Only a KRS packet starts with bit 7 set; log lines are text. */
    const uint8_t *bytes = (const uint8_t *)data;
    if (length >= 2 && length <= 3 && (bytes[0] & 0x80) != 0) Note(kWireStampPacket, bytes, length);
    return realWrite(fd, data, length);
}

int nanosleep(const struct timespec *request, struct timespec *remaining) {
    Note(kWireStampPause, NULL, 0);
    return realNanosleep(request, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request, struct timespec *remaining) {
    Note(kWireStampPause, NULL, 0);
    return realClockNanosleep(clock, flags, request, remaining);
}
