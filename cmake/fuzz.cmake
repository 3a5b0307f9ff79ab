# libFuzzer targets: NAME_fuzz from NAME_fuzz.cpp over the check library
# that the normal test run also replays its corpus through. scripts/fuzz
# finds every fuzz target in the build's fuzz/ folder.
function(dbs_add_fuzz_target name check_library)
  if(NOT DBSERVER_FUZZ)
    return()
  endif()
  add_executable(${name}_fuzz ${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE ${check_library})
  target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name}_fuzz PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
