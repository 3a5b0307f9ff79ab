/*
 * The shared memory block of dbserver, as client programs see it.
 *
 * dbserver creates one named POSIX shared memory object of DBS_MEMMAP_SIZE
 * bytes and lays TMemMap over it. A client opens the object by name,
 * maps it read/write (MAP_SHARED) and reads or writes the fields below.
 * Per-servo areas are indexed 0..255 by the servo's position in the loaded
 * target file, not by its bus ID.
 *
 * The layout is a binary format shared with programs outside this project:
 * little-endian, IEEE 754 doubles, absolute offsets, identical in 32-bit and
 * 64-bit builds. Each field has one writer (see the comments); the block has
 * no lock. Write doubles as single aligned 8-byte stores (C11 atomics, or
 * std::atomic_ref in C++) so a reader never sees a torn value.
 *
 * This header is plain C11 and C++; it needs nothing else.
 */
#ifndef DBSERVER_MEMMAP_H
#define DBSERVER_MEMMAP_H

#include <stddef.h>
#include <stdint.h>

/* Name of the block; a server started with another name uses that instead.
   On Windows it is the system-wide file mapping's name, elsewhere a POSIX
   shared memory object's; a client compiles this header for its own system. */
#ifdef _WIN32
#define DBS_MEMMAP_NAME "Global\\SH_MEMORY_MAP"
#else
#define DBS_MEMMAP_NAME "/SH_MEMORY_MAP"
#endif
/* Size of the block and of TMemMap, in bytes. */
#define DBS_MEMMAP_SIZE 0x80000
/* Number of per-servo entries in each area. */
#define DBS_MEMMAP_SERVOS 256

#define DBS_OFFSET_ALARM       0x0000
#define DBS_OFFSET_WANGLE      0x0200
#define DBS_OFFSET_ANGACCEL    0x0A00
#define DBS_OFFSET_RANGLE      0x1200
#define DBS_OFFSET_RTORQUE     0x1A00
#define DBS_OFFSET_RESERVED0   0x2200
#define DBS_OFFSET_ELAPSEDTIME 0x2208
#define DBS_OFFSET_INTERLOCK   0x2210
#define DBS_OFFSET_CAL         0x2310
#define DBS_OFFSET_TORQUEON    0x2370
#define DBS_OFFSET_GAIN        0x2470
#define DBS_OFFSET_RESERVED1   0x2478

#pragma pack(push, 1)
typedef struct TMemMap {
    /* Status word of the driver for the last read of servo i; 0 = no error.
       Written by the server's poll thread. */
    uint16_t alarm[DBS_MEMMAP_SERVOS];
    /* Goal angle of servo i, degrees. Written by clients. */
    double wangle[DBS_MEMMAP_SERVOS];
    /* Largest rate toward wangle[i], degrees per second; the magnitude counts,
       capped at 1440; 0 = no limit. Written by clients. */
    double angaccel[DBS_MEMMAP_SERVOS];
    /* Present angle of servo i, degrees. Written by the server. */
    double rangle[DBS_MEMMAP_SERVOS];
    /* Present load of servo i, scaled per series. Written by the server. */
    double rtorque[DBS_MEMMAP_SERVOS];
    /* Not used by the server. */
    uint8_t reserved0[8];
    /* Reserved for clients; the server never reads or writes it. */
    uint8_t elapsedtime[8];
    /* Reserved for clients; the server never reads or writes it. */
    uint8_t interlock[256];
    /* Bytes 0..23: six 32-bit words from the simulation target's reply for
       servo ID 4; the rest is not used by the server. */
    uint8_t cal[96];
    /* Activation of servo i: nonzero = torque on and following the goal,
       0 = released. Written by clients; cleared by the server on port open
       and close. */
    uint8_t torqueon[DBS_MEMMAP_SERVOS];
    /* Smoothing factor of the commanded angles, used when 0 < gain < 1.
       Set to 0.01 by the server on port open; clients may change it. */
    double gain;
    /* Not used; the block ends at 0x7FFFF. */
    uint8_t reserved1[DBS_MEMMAP_SIZE - DBS_OFFSET_RESERVED1];
} TMemMap;
#pragma pack(pop)

typedef TMemMap *PMemMap;

#ifdef __cplusplus
#define DBS_MEMMAP_ASSERT(cond, text) static_assert(cond, text)
#else
#define DBS_MEMMAP_ASSERT(cond, text) _Static_assert(cond, text)
#endif

DBS_MEMMAP_ASSERT(sizeof(TMemMap) == DBS_MEMMAP_SIZE, "TMemMap must be 0x80000 bytes");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, alarm) == DBS_OFFSET_ALARM, "alarm offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, wangle) == DBS_OFFSET_WANGLE, "wangle offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, angaccel) == DBS_OFFSET_ANGACCEL, "angaccel offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, rangle) == DBS_OFFSET_RANGLE, "rangle offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, rtorque) == DBS_OFFSET_RTORQUE, "rtorque offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, reserved0) == DBS_OFFSET_RESERVED0, "reserved0 offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, elapsedtime) == DBS_OFFSET_ELAPSEDTIME, "elapsedtime offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, interlock) == DBS_OFFSET_INTERLOCK, "interlock offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, cal) == DBS_OFFSET_CAL, "cal offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, torqueon) == DBS_OFFSET_TORQUEON, "torqueon offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, gain) == DBS_OFFSET_GAIN, "gain offset");
DBS_MEMMAP_ASSERT(offsetof(TMemMap, reserved1) == DBS_OFFSET_RESERVED1, "reserved1 offset");
DBS_MEMMAP_ASSERT(sizeof(((TMemMap *)0)->wangle) == 2048, "wangle width");
DBS_MEMMAP_ASSERT(sizeof(((TMemMap *)0)->alarm) == 512, "alarm width");
DBS_MEMMAP_ASSERT(sizeof(double) == 8, "double must be IEEE binary64");

#undef DBS_MEMMAP_ASSERT

#endif /* DBSERVER_MEMMAP_H */
