#pragma once
// The bodies of the lyrics commands: "cmd_load_lyrics" (`load_sidecar_lrc`), "cmd_save_lyrics_lrc"
// (`save_sidecar_lrc`) and "cmd_fetch_synced_lyrics".
#include "lyrics/lrc.hpp"
#include "lyrics/lyrics_service.hpp"
