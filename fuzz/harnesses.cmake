# The fuzz harnesses, added to the project's top directory by inject.cmake once its libraries exist;
# the programs land in <build>/fuzz.
set(FUZZ_OUT ${CMAKE_BINARY_DIR}/fuzz)
set(LIBFUZZER_ARCHIVE "/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a"
    CACHE FILEPATH "libFuzzer's driver (libclang-rt-14-dev)")
find_program(OBJCOPY objcopy REQUIRED)
set(FUZZER_DRIVER ${FUZZ_OUT}/libfuzzer_driver.a)
add_custom_command(
  OUTPUT ${FUZZER_DRIVER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FUZZ_OUT}
  COMMAND ${OBJCOPY} --weaken-symbol=__sanitizer_cov_trace_pc ${LIBFUZZER_ARCHIVE} ${FUZZER_DRIVER}
  DEPENDS ${LIBFUZZER_ARCHIVE}
  COMMENT "libFuzzer's driver with its trace-pc entry point weakened")
add_custom_target(fuzzer_driver DEPENDS ${FUZZER_DRIVER})

foreach(harness IN ITEMS tags:vz_metadata decode:vz_audio lrc:vz_lyrics)
  string(REPLACE ":" ";" parts ${harness})
  list(GET parts 0 name)
  list(GET parts 1 lib)
  add_executable(${name}_fuzz ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/coverage_shim.cpp)
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FUZZ_OUT})
  target_link_libraries(${name}_fuzz PRIVATE ${lib} ${FUZZER_DRIVER})
  add_dependencies(${name}_fuzz fuzzer_driver)
endforeach()

# The backup reader, whose largest single allocation is its decompression bound (run.sh sets the
# fuzzer's allocation limit to match).
add_executable(backup_fuzz ${CMAKE_CURRENT_LIST_DIR}/backup_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/coverage_shim.cpp)
set_target_properties(backup_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FUZZ_OUT})
target_link_libraries(backup_fuzz PRIVATE vz_wallet_backup ${FUZZER_DRIVER})
add_dependencies(backup_fuzz fuzzer_driver)
