# The driver entry points of driver.h, each with the bytes of its arguments
# on 32-bit x86, which name its stdcall symbol there (Name@N).
set(DBS_DRIVER_ENTRY_BYTES
  OpenPort:8 ClosePort:4 SetBaudrate:8 SetTimeOutOffset:8 Active:4 TxPacket:24
  RxPacket:24 ReadByteData:20 WriteByteData:20 ReadWordData:20 WriteWordData:20
  ReadBlockData:24 WriteBlockData:24 Ping:12 Ping2:0 WriteSyncData:16 Reset:0)
