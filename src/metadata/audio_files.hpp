#pragma once
// Which files the player takes, told by the file name's extension: the audio it decodes, each of
// which can also be sealed into a container, and its own containers. The page's drop list names
// the same audio. Pure.
#include <string_view>

namespace vz::metadata {

inline constexpr std::string_view kConvertibleExtensions[] = {"mp3", "flac", "wav", "ogg", "m4a", "aac"};
inline constexpr std::string_view kContainerExtension = "wxk";

enum class AudioFileKind { other, convertible, container };

// By the extension of the path's last component: after its last "." (a name whose only "." is its
// first character has none), ASCII letter case ignored; one that is not UTF-8 is no audio.
AudioFileKind audio_file_kind(std::string_view path);

inline bool is_playable_file(std::string_view path) { return audio_file_kind(path) != AudioFileKind::other; }
inline bool is_convertible_file(std::string_view path) { return audio_file_kind(path) == AudioFileKind::convertible; }
inline bool is_container_file(std::string_view path) { return audio_file_kind(path) == AudioFileKind::container; }

}  // namespace vz::metadata
