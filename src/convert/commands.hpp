#pragma once
// Command bodies of the containers and conversions: reading, playing and inspecting .wxk files,
// the unlock message and key, conversion of files and folders, clip export and the file dialogs.
// None of them holds a part of the state; the two play bodies only prepare the bytes, and their
// rows hand those to the engine on the audio strand.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/secret.hpp"
#include "convert/clip.hpp"
#include "convert/containers.hpp"
#include "convert/seal.hpp"
#include "metadata/track_metadata.hpp"
#include "common/dialogs.hpp"

namespace vz::convert {

inline constexpr std::string_view kGatedPlay = "this file is wallet-gated \u2014 connect the wallet to play";
inline constexpr std::string_view kGatedTags = "this file is wallet-gated \u2014 connect the wallet";

std::expected<WxkInfo, std::string> cmd_inspect_wxk(const std::string& path);
// The plaintext of an open file ("cmd_play_wxk").
std::expected<Plaintext, std::string> playable_open_wxk(const std::string& path);
// The plaintext under the envelope the signature opens ("cmd_play_wxk_wallet"); a stored key is
// never used.
std::expected<Plaintext, std::string> playable_gated_wxk(const std::string& path, const SecretBytes& signature);
std::expected<metadata::TrackMetadata, std::string> cmd_wxk_metadata(const std::string& path,
                                                                      const std::optional<SecretBytes>& signature);
std::string cmd_encryption_message();
std::expected<std::string, std::string> cmd_derive_pubkey(const SecretBytes& signature);

// Conversions; a missing quality means "original".
struct ConvertItem {
  std::string input;
  std::optional<std::string> output;
  std::optional<std::string> error;
};
VZ_RECORD(ConvertItem, input, output, error)

std::expected<std::string, std::string> cmd_convert_to_wxk(const std::string& input, const std::string& output,
                                                           const std::optional<std::string>& quality);
std::expected<std::string, std::string> cmd_convert_to_wxk_wallet(const std::string& input, const std::string& output,
                                                                  const std::vector<Recipient>& recipients,
                                                                  const std::optional<std::string>& quality);
std::vector<ConvertItem> cmd_convert_folder(const std::string& folder, const std::optional<std::string>& quality);
// The folder conversion with `convert_one` making each output: its audio files in walk order,
// those that share an output converted one after another, the others side by side.
using ConvertOne = std::function<std::expected<void, std::string>(const std::string& input, const std::string& output)>;
std::vector<ConvertItem> convert_folder_with(const std::string& folder, const ConvertOne& convert_one);
std::expected<std::optional<std::string>, std::string> cmd_pick_audio_file(dialogs::DialogHost& app);

// Clips.
std::expected<std::string, std::string> cmd_export_clip(const std::string& input, double start_sec, double end_sec,
                                                        const std::string& output);
std::expected<std::optional<std::string>, std::string> cmd_pick_clip_output(dialogs::DialogHost& app,
                                                                            const std::string& suggested);

}  // namespace vz::convert
