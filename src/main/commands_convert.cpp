// The rows of the containers and conversions. None holds a part of the state while it works: the
// play commands decrypt first and only then queue the start of playback on the audio strand.
#include "audio/engine.hpp"
#include "convert/commands.hpp"
#include "demo/commands.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"

namespace vz::app {

namespace {

using convert::Plaintext;

// `demo`: the start-up demo's container, which is played only for its tags and is not heard.
std::expected<void, std::string> play_bytes(Later<audio::AudioEngine> audio, std::expected<Plaintext, std::string> plaintext,
                                            bool demo = false) {
  if (!plaintext) return std::unexpected(std::move(plaintext).error());
  // Answered once the playback has started: the player's polls read the engine without its
  // strand, so a poll made after this answer sees the new playback.
  return audio.run_and_wait(
      [bytes = std::move(*plaintext), demo](audio::AudioEngine& engine) mutable -> std::expected<void, std::string> {
        audio::BytesSource source{std::move(bytes)};
        if (demo) engine.start_startup_demo(source);
        else engine.start_playback(source, std::nullopt, 0);
        return {};
      });
}

}  // namespace

void register_convert_commands(CommandTable& table, const Endpoints&) {
  using namespace convert;

  table.sync("cmd_encryption_message", cmd_encryption_message);
  table.sync("cmd_derive_pubkey", args(arg::secret("signature")), cmd_derive_pubkey);
  table.task("cmd_inspect_wxk", args(arg::path("path")), cmd_inspect_wxk);
  table.task("cmd_wxk_metadata", args(arg::path("path"), arg::optional_secret("signature")), cmd_wxk_metadata);
  table.task("cmd_play_wxk", args(arg::path("path")), [](Later<audio::AudioEngine> audio, const std::string& path) {
    return play_bytes(audio, playable_open_wxk(path), demo::is_demo_container(path));
  });
  table.task("cmd_play_wxk_wallet", args(arg::path("path"), arg::secret("signature")),
             [](Later<audio::AudioEngine> audio, const std::string& path, const SecretBytes& signature) {
               return play_bytes(audio, playable_gated_wxk(path, signature));
             });

  table.task("cmd_convert_to_wxk", args(arg::path("input"), arg::path("output"), arg::optional_text("quality")),
             cmd_convert_to_wxk);
  table.task("cmd_convert_to_wxk_wallet",
             args(arg::path("input"), arg::path("output"),
                  arg::text_pair_list<Recipient>("recipients", "Recipient", "wallet", "pubkey"),
                  arg::optional_text("quality")),
             cmd_convert_to_wxk_wallet);
  table.task("cmd_convert_folder", args(arg::path("folder"), arg::optional_text("quality")), cmd_convert_folder);
  table.task("cmd_pick_audio_file", cmd_pick_audio_file);

  table.task("cmd_export_clip",
             args(arg::path("input"), arg::f64("startSec"), arg::f64("endSec"), arg::path("output")),
             cmd_export_clip);
  table.task("cmd_pick_clip_output", args(arg::text("suggested")), cmd_pick_clip_output);
}

}  // namespace vz::app
