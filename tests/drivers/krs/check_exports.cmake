# Fails unless the library's dynamic symbol table defines exactly the
# driver's entry points. Run as: cmake -DNM=... -DLIBRARY=... -P check_exports.cmake
set(expected
  GetQueryPerformanceCounter KRS_Active KRS_ClosePort KRS_OpenPort KRS_Ping KRS_ReadBlockData
  KRS_ReadByteData KRS_ReadWordData KRS_ReplyPosition KRS_RxPacket KRS_SetBaudrate KRS_SetEchoCancel
  KRS_SetTimeOutOffset KRS_TxPacket KRS_WriteBlockData KRS_WriteByteData KRS_WriteSyncData
  KRS_WriteWordData)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(found)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  # The version node that the version script adds is not a symbol.
  if(NOT name MATCHES "^\\(")
    list(APPEND found ${name})
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
