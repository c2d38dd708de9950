#pragma once
// TagLib's tags and audio properties as the reader's own Tag and TaggedFile fields. Pictures are
// copied only when asked for: a scan of thousands of files wants none.
#include <taglib/audioproperties.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4tag.h>

#include <string>

#include "metadata/track_metadata.hpp"

namespace vz::metadata {

std::string utf8(const TagLib::String& s);
std::string bytes_of(const TagLib::ByteVector& v);

Tag from_id3v2(const TagLib::ID3v2::Tag& id3, bool with_pictures);
Tag from_id3v1(const TagLib::ID3v1::Tag& id3);
Tag from_info(const TagLib::RIFF::Info::Tag& info);
Tag from_mp4(const TagLib::MP4::Tag& mp4, bool with_pictures);
void add_flac_pictures(Tag& tag, const TagLib::List<TagLib::FLAC::Picture*>& pictures, bool with_pictures);
void add_duration(TaggedFile& out, const TagLib::AudioProperties* props);

}  // namespace vz::metadata
