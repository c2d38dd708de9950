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

# fuzz_harness(NAME SOURCES ... LIBS ...): the program NAME_fuzz.
function(fuzz_harness name)
  cmake_parse_arguments(PARSE_ARGV 1 H "" "" "SOURCES;LIBS")
  add_executable(${name}_fuzz ${H_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/coverage_shim.cpp)
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FUZZ_OUT})
  target_link_libraries(${name}_fuzz PRIVATE ${H_LIBS} ${FUZZER_DRIVER})
  add_dependencies(${name}_fuzz fuzzer_driver)
endfunction()

set(here ${CMAKE_CURRENT_LIST_DIR})
fuzz_harness(tags SOURCES ${here}/tags_fuzz.cpp LIBS vz_metadata)
fuzz_harness(decode SOURCES ${here}/decode_fuzz.cpp LIBS vz_audio)
fuzz_harness(lrc SOURCES ${here}/lrc_fuzz.cpp LIBS vz_lyrics)
fuzz_harness(wxk SOURCES ${here}/wxk_fuzz.cpp LIBS zaduzored_idod)
fuzz_harness(keystore SOURCES ${here}/keystore_fuzz.cpp LIBS vz_wallet_crypto)
fuzz_harness(registry SOURCES ${here}/registry_fuzz.cpp LIBS vz_wallet)
fuzz_harness(reply SOURCES ${here}/reply_fuzz.cpp LIBS vz_streaming vz_wallet_chain)
# The backup reader: its largest single allocation is its decompression bound (see run.sh).
fuzz_harness(backup SOURCES ${here}/backup_fuzz.cpp LIBS vz_wallet_backup)
# The dispatcher's own sources, without the program's rows and the subsystems they pull in.
fuzz_harness(args
  SOURCES ${here}/args_fuzz.cpp ${CMAKE_SOURCE_DIR}/src/main/args.cpp ${CMAKE_SOURCE_DIR}/src/main/command_table.cpp
          ${CMAKE_SOURCE_DIR}/src/main/dispatcher.cpp
  LIBS vz_core vz_runtime vz_shell_core)
