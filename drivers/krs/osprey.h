/*
 * osprey, the driver library for KONDO KRS servos on a half-duplex serial
 * line: the exports of osprey_x64.so (osprey_x32.so in a 32-bit build).
 *
 * The KRS_ entry points follow include/dbserver/driver.h, with the optional
 * KRS_ReplyPosition: the present position each position reply brought,
 * handed out once without going to the line. Two more are the
 * library's own: KRS_SetEchoCancel switches the removal of the echo of sent
 * bytes for every port, and GetQueryPerformanceCounter is a millisecond
 * clock with fractions, from an arbitrary origin.
 */
#ifndef OSPREY_H
#define OSPREY_H

#include "dbserver/driver.h"

/* Bits of the status word, for every export. */
#define KRS_STATUS_NO_HANDLE 0x8000 /* the port handle is null */
#define KRS_STATUS_BAD_ID    0x4000 /* the servo ID is out of range */
#define KRS_STATUS_BAD_RANGE 0x1000 /* register address, length or block size out of range */
#define KRS_STATUS_BAD_REPLY 0x0800 /* no bytes asked for, or a reply that did not match */
#define KRS_STATUS_NOT_OPEN  0x0400 /* port not open, null pointer, or the write failed */
#define KRS_STATUS_TIMEOUT   0x0100 /* the reply did not arrive in full in time */
#define KRS_STATUS_BAD_VALUE 0x0008 /* a value out of range, or a register write failed */

#ifdef __cplusplus
extern "C" {
#endif

#define OSPREY_API __attribute__((visibility("default")))

OSPREY_API double DBS_DRIVER_CALL GetQueryPerformanceCounter(void);
OSPREY_API TDrvHandle DBS_DRIVER_CALL KRS_OpenPort(const char *name, int32_t baudrate);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_ClosePort(TDrvHandle handle);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_SetBaudrate(TDrvHandle handle, int32_t baudrate);
OSPREY_API void DBS_DRIVER_CALL KRS_SetTimeOutOffset(TDrvHandle handle, int32_t offset);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_SetEchoCancel(int32_t flag);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_Active(TDrvHandle handle);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_TxPacket(TDrvHandle handle, uint8_t id, int32_t command, const uint8_t *data,
                                                int32_t length, TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_RxPacket(TDrvHandle handle, uint8_t *buffer, int32_t count, uint32_t *received,
                                                int32_t timeout, TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_ReadByteData(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t *value,
                                                    TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_WriteByteData(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t value,
                                                     TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_ReadWordData(TDrvHandle handle, uint8_t id, uint8_t address, uint16_t *value,
                                                    TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_WriteWordData(TDrvHandle handle, uint8_t id, uint8_t address, uint16_t value,
                                                     TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_ReadBlockData(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t *buffer,
                                                     int32_t length, TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_WriteBlockData(TDrvHandle handle, uint8_t id, uint8_t address,
                                                      const uint8_t *data, int32_t length, TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_Ping(TDrvHandle handle, uint8_t id, TDrvStatus *status);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_ReplyPosition(TDrvHandle handle, uint8_t id, uint16_t *position);
OSPREY_API int32_t DBS_DRIVER_CALL KRS_WriteSyncData(TDrvHandle handle, const uint8_t *data, int32_t length,
                                                     TDrvStatus *status);

#undef OSPREY_API

#ifdef __cplusplus
}
#endif

#endif /* OSPREY_H */
