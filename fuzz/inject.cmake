# Included after project() through CMAKE_PROJECT_INCLUDE (see build.sh): every target made after
# it is instrumented, and the harnesses are added once the top directory has made its libraries.
# The coverage flags stay out of CMAKE_CXX_FLAGS so that the compiler checks still link.
add_compile_options(-fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
                    -fsanitize-coverage=trace-pc,trace-cmp)
add_link_options(-fsanitize=address,undefined)
set(VZ_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})  # read when the call runs
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${VZ_FUZZ_DIR}/libfuzzer.cmake)
