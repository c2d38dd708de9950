/*
 * Sorts a path into container, convertible audio or other by the extension of its last
 * "/"-separated component, compared in ASCII lower case against the header's two lists.
 */
#include "metadata/audio_files.hpp"

#include <algorithm>
#include <string>

#include "common/text.hpp"

namespace vz::metadata {

AudioFileKind audio_file_kind(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A name with no dot, one whose only dot leads (".hidden"), and ".." have no extension. "song."
  // gives an empty extension, which matches no list entry, so it is other.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return AudioFileKind::other;
  const std::string_view extension = name.substr(dot + 1);
  if (!text::is_valid_utf8(extension)) return AudioFileKind::other;
  const std::string lower = text::ascii_lower(extension);
  if (lower == kContainerExtension) return AudioFileKind::container;
  if (std::ranges::find(kConvertibleExtensions, std::string_view(lower)) != std::end(kConvertibleExtensions))
    return AudioFileKind::convertible;
  return AudioFileKind::other;
}

}  // namespace vz::metadata
