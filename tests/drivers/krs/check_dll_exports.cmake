# Fails unless the DLL's export table holds exactly the driver's entry
# points: under their plain names, and on 32-bit Windows (DECORATED) also
# under their stdcall names, _Name@N with N the bytes of the arguments.
# Run as: cmake -DOBJDUMP=... -DLIBRARY=... -DDECORATED=0|1 -P check_dll_exports.cmake
set(entries
  GetQueryPerformanceCounter:0 KRS_Active:4 KRS_ClosePort:4 KRS_OpenPort:8 KRS_Ping:12
  KRS_ReadBlockData:24 KRS_ReadByteData:20 KRS_ReadWordData:20 KRS_RxPacket:24 KRS_SetBaudrate:8
  KRS_SetEchoCancel:4 KRS_SetTimeOutOffset:8 KRS_TxPacket:24 KRS_WriteBlockData:24
  KRS_WriteByteData:20 KRS_WriteSyncData:16 KRS_WriteWordData:20)
set(expected)
foreach(entry IN LISTS entries)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 bytes)
  list(APPEND expected ${name})
  if(DECORATED)
    list(APPEND expected _${name}@${bytes})
  endif()
endforeach()
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
# The name table: lines "[ n] name" after "[Ordinal/Name Pointer] Table".
string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table[^\n]*\n" "" names "${table}")
string(REGEX REPLACE "\n\n.*" "" names "${names}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" lines "${names}")
set(found)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
