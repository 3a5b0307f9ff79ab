/*
 * The status record of dbserver, as client programs see it.
 *
 * Beside its block the server keeps a small record of its own, named after
 * the block with DBS_STATUS_SUFFIX added ("/SH_MEMORY_MAP_STATUS"). Only the
 * server writes it; a client opens it for reading (other users may not write
 * it) and reads a copy. It tells whether a server lives behind the block, what
 * it has open and which servos answer.
 *
 * A live server sets `heartbeat` at every status tick (every
 * `tickInterval` microseconds) and zeroes the record, but for magic, version,
 * size and pid, when it ends. A client takes the server for dead when the
 * record is missing or zero, when `heartbeat` is older than DBS_STATUS_STALE_US,
 * or when the process `pid` no longer exists.
 *
 * Times are microseconds of the system's monotonic clock (CLOCK_MONOTONIC on
 * Linux, QueryPerformanceCounter on Windows), which every process of the
 * machine shares. Each field is written as one aligned store of its width;
 * the strings are rewritten only while `identity` is odd, so a copy taken
 * while `identity` was odd, or changed during the copy, is taken again.
 *
 * This header is plain C11 and C++; it needs nothing else.
 */
#ifndef DBSERVER_STATUS_H
#define DBSERVER_STATUS_H

#include <stddef.h>
#include <stdint.h>

#include "memmap.h"

#define DBS_STATUS_SUFFIX  "_STATUS"
#define DBS_STATUS_MAGIC   0x54534244u /* "DBST" */
#define DBS_STATUS_VERSION 1u
#define DBS_STATUS_SIZE    4608
/* A heartbeat older than this is a dead server's. */
#define DBS_STATUS_STALE_US 800000u

typedef struct TStatusServo {
    /* Bus ID of the servo at this index of the target file; -1 = none. */
    int32_t id;
    /* 1 when its last exchange was answered. */
    uint8_t answering;
    uint8_t reserved;
    /* The driver's status word of that exchange (the block's alarm word). */
    uint16_t status;
    /* When its last exchange was; 0 = none since the port was opened. */
    uint64_t lastExchange;
} TStatusServo;

typedef struct TStatusRecord {
    uint32_t magic;   /* DBS_STATUS_MAGIC */
    uint32_t version; /* DBS_STATUS_VERSION */
    uint32_t size;    /* DBS_STATUS_SIZE */
    int32_t pid;      /* the server's process */
    /* Its last status tick; 0 = not running. */
    uint64_t heartbeat;
    /* Microseconds between status ticks. */
    uint32_t tickInterval;
    uint8_t portOpen; /* 1 while the port is open */
    uint8_t motion;   /* 1 while the exchange threads run */
    uint8_t reserved0[2];
    /* The rate the port was opened at (the TCP port for a network series). */
    int32_t baud;
    /* Measured: microseconds from one goal cycle to the next, and from one
       poll pass to the next; 0 while not measured. */
    uint32_t cyclePeriod;
    uint32_t pollPeriod;
    /* Odd while the strings below are being rewritten. */
    uint32_t identity;
    /* NUL-terminated: the series' selector text, its driver's base name,
       and the device path (or host) the port was opened on. */
    char series[64];
    char driver[32];
    char port[256];
    uint8_t reserved1[112];
    TStatusServo servos[DBS_MEMMAP_SERVOS];
} TStatusRecord;

#ifdef __cplusplus
#define DBS_STATUS_ASSERT(cond, text) static_assert(cond, text)
#else
#define DBS_STATUS_ASSERT(cond, text) _Static_assert(cond, text)
#endif

DBS_STATUS_ASSERT(sizeof(TStatusServo) == 16, "TStatusServo must be 16 bytes");
DBS_STATUS_ASSERT(sizeof(TStatusRecord) == DBS_STATUS_SIZE, "TStatusRecord size");
DBS_STATUS_ASSERT(offsetof(TStatusRecord, heartbeat) == 16, "heartbeat offset");
DBS_STATUS_ASSERT(offsetof(TStatusRecord, identity) == 44, "identity offset");
DBS_STATUS_ASSERT(offsetof(TStatusRecord, series) == 48, "series offset");
DBS_STATUS_ASSERT(offsetof(TStatusRecord, servos) == 512, "servos offset");

#undef DBS_STATUS_ASSERT

#endif /* DBSERVER_STATUS_H */
