# The base library: secret buffers, broken invariants, memory advice, random bytes, hex and UTF-8
# text. It needs nothing but libsodium; the container library builds on it and on nothing else of
# the application, and a tree that holds only these files builds it (tests/zaduzored-idod/alone).
set(VZ_BASE_FILES secret.hpp invariant.hpp false_alarm.hpp memory.hpp random.hpp random.cpp hex.hpp hex.cpp text.hpp text.cpp)
set(_vz_base_sources ${VZ_BASE_FILES})
list(FILTER _vz_base_sources INCLUDE REGEX "[.]cpp$")
list(TRANSFORM _vz_base_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(vz_base STATIC ${_vz_base_sources})
target_include_directories(vz_base PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vz_base PUBLIC PkgConfig::SODIUM)
