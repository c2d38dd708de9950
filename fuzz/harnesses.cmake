# The fuzz harnesses, one fuzz_harness(NAME SOURCES ... LIBS ...) each. The includer defines
# fuzz_harness: the fuzz build links libFuzzer (libfuzzer.cmake), the test build a driver that
# replays the harness's seeds in fuzz/seeds/NAME as a test (tests/fuzz).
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
# The page bridge's message reader.
fuzz_harness(bridge SOURCES ${here}/bridge_fuzz.cpp LIBS vz_shell_core)
