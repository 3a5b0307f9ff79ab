/*
 * The file in which the preloaded wire_stamps library notes, inside the
 * server's process, each command packet written to the line and each pause
 * a thread begins. The benchmark makes the file, the server fills it, the
 * benchmark reads it once the server has ended.
 */
#ifndef WIRE_STAMPS_H
#define WIRE_STAMPS_H

#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
typedef std::atomic<uint64_t> TWireStampCount;
#else
#include <stdatomic.h>
typedef _Atomic uint64_t TWireStampCount;
#endif

#define kWireStampsVariable "DBS_WIRE_STAMPS"
enum { kWireStampsMax = 4000000 };
enum { kWireStampPacket = 1, kWireStampPause = 2 };

typedef struct {
    uint64_t nanoseconds; /* CLOCK_MONOTONIC */
    uint32_t thread;      /* the kernel's thread id */
    uint8_t kind;
    uint8_t length;   /* bytes noted, at most 3 */
    uint8_t bytes[3]; /* the packet's first bytes */
} TWireStamp;

typedef struct {
    TWireStampCount count; /* may pass kWireStampsMax; only that many are noted */
    TWireStamp stamps[kWireStampsMax];
} TWireStampFile;

#endif
