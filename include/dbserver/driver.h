/*
 * The driver interface of dbserver: what a servo bus driver library offers.
 *
 * A driver for one target series is a shared library named
 * <base>_x64.so (64-bit server) or <base>_x32.so (32-bit server) that
 * exports the entry points below with C linkage, each as <prefix><Entry>,
 * for example KRS_OpenPort. The server binds them by name at run time; all
 * but Ping2 and Reset are required.
 *
 * Shared rules:
 *  - A port handle is a nonzero 32-bit value from OpenPort, 0 meaning none;
 *    it stays valid until ClosePort. 64-bit drivers hand out handles that
 *    fit in 32 bits.
 *  - Results are 32-bit integers; nonzero is success.
 *  - The status word is a 16-bit error word passed by pointer, 0 meaning no
 *    error; its bits are the driver's. Every register operation (the reads,
 *    the writes, Ping and WriteSyncData) sets it on every call; TxPacket and
 *    RxPacket write it only on failure. A null pointer means "do not report".
 *  - Byte blocks passed in belong to the caller for the duration of the call.
 *  - The server calls one port handle from several threads at once, without
 *    a lock: a driver serialises whole request-and-reply exchanges per port,
 *    and Active may be called at any moment, also during an exchange.
 *  - Entry points never let an exception escape, and never log or show
 *    anything.
 *
 * This header is plain C (C99 and later) and C++; it needs nothing else.
 */
#ifndef DBSERVER_DRIVER_H
#define DBSERVER_DRIVER_H

#include <stdint.h>

/* The calling convention of every entry point: stdcall on 32-bit Windows,
   where drivers have always been called so; the only one elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define DBS_DRIVER_CALL __stdcall
#else
#define DBS_DRIVER_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Port handle: nonzero while open, 0 = no port. */
typedef uint32_t TDrvHandle;
/* Status word of a call: 0 = no error, other bits the driver's. */
typedef uint16_t TDrvStatus;

/* Opens a port: name is a device path (or a host name for a network
   series), number the baud rate (or TCP port). Returns 0 on failure. */
typedef TDrvHandle(DBS_DRIVER_CALL *TDrvOpenPort)(const char *name, int32_t number);
/* Closes the port; 1 when closed, 0 when the handle was not open. */
typedef int32_t(DBS_DRIVER_CALL *TDrvClosePort)(TDrvHandle handle);
/* Changes the baud rate; nonzero when the port took it. */
typedef int32_t(DBS_DRIVER_CALL *TDrvSetBaudrate)(TDrvHandle handle, int32_t baudrate);
/* Adds `offset` milliseconds to every reply time-out of the port. */
typedef void(DBS_DRIVER_CALL *TDrvSetTimeOutOffset)(TDrvHandle handle, int32_t offset);
/* Nonzero while the port is usable; safe to call at any moment. */
typedef int32_t(DBS_DRIVER_CALL *TDrvActive)(TDrvHandle handle);
/* Sends one raw command packet for servo `id`. */
typedef int32_t(DBS_DRIVER_CALL *TDrvTxPacket)(TDrvHandle handle, uint8_t id, int32_t command, const uint8_t *data,
                                               int32_t length, TDrvStatus *status);
/* Receives up to `count` bytes within `timeout` milliseconds; the number
   received goes to *received. */
typedef int32_t(DBS_DRIVER_CALL *TDrvRxPacket)(TDrvHandle handle, uint8_t *buffer, int32_t count, uint32_t *received,
                                               int32_t timeout, TDrvStatus *status);
/* Reads one byte of servo `id`'s control table at `address`. */
typedef int32_t(DBS_DRIVER_CALL *TDrvReadByteData)(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t *value,
                                                   TDrvStatus *status);
/* Writes one byte at `address`. */
typedef int32_t(DBS_DRIVER_CALL *TDrvWriteByteData)(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t value,
                                                    TDrvStatus *status);
/* Reads a 16-bit word at `address`. */
typedef int32_t(DBS_DRIVER_CALL *TDrvReadWordData)(TDrvHandle handle, uint8_t id, uint8_t address, uint16_t *value,
                                                   TDrvStatus *status);
/* Writes a 16-bit word at `address`. */
typedef int32_t(DBS_DRIVER_CALL *TDrvWriteWordData)(TDrvHandle handle, uint8_t id, uint8_t address, uint16_t value,
                                                    TDrvStatus *status);
/* Reads `length` bytes from `address` into `buffer`; nonzero when the
   buffer holds valid data. */
typedef int32_t(DBS_DRIVER_CALL *TDrvReadBlockData)(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t *buffer,
                                                    int32_t length, TDrvStatus *status);
/* Writes `length` bytes from `data` at `address`. */
typedef int32_t(DBS_DRIVER_CALL *TDrvWriteBlockData)(TDrvHandle handle, uint8_t id, uint8_t address,
                                                     const uint8_t *data, int32_t length, TDrvStatus *status);
/* Nonzero when servo `id` answered. */
typedef int32_t(DBS_DRIVER_CALL *TDrvPing)(TDrvHandle handle, uint8_t id, TDrvStatus *status);
/* Optional; arguments and meaning are the driver's own. Never called. */
typedef void(DBS_DRIVER_CALL *TDrvPing2)(void);
/* Writes the same registers of several servos in one call. The layout of
   `data` is the series' own; the KRS driver's starts with the start address
   and the number of data bytes per servo, then one entry per servo: its ID
   and that many bytes. */
typedef int32_t(DBS_DRIVER_CALL *TDrvWriteSyncData)(TDrvHandle handle, const uint8_t *data, int32_t length,
                                                    TDrvStatus *status);
/* Optional; arguments and meaning are the driver's own. Never called. */
typedef void(DBS_DRIVER_CALL *TDrvReset)(void);
/* Optional, and not one of the entries above: a driver whose goal writes
   bring each servo's present position back offers it here, without going
   to the line. 1 when a position came from servo `id` since it was last
   handed out (here or by a read that covers it), its raw value in
   *position; 0 when none did. Safe to call during an exchange; it never
   waits for one. */
typedef int32_t(DBS_DRIVER_CALL *TDrvReplyPosition)(TDrvHandle handle, uint8_t id, uint16_t *position);

#ifdef __cplusplus
}
#endif

#endif /* DBSERVER_DRIVER_H */
