# The fuzz build's harnesses, added to the project's top directory by inject.cmake once its
# libraries exist: each is linked with libFuzzer's driver and lands in <build>/fuzz.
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

include(${CMAKE_CURRENT_LIST_DIR}/harnesses.cmake)
