#pragma once
// The service's reply records, read by the strict record rules and written to the front end as
// compact objects in declaration order.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/record.hpp"
#include "common/strict_record.hpp"

namespace vz::streaming {

// The pairing start's data: the code the user enters on the service's side, passed on as it came.
struct PairStart {
  std::string code;
  std::string expiresAt;  // the service's own notation, neither read nor checked
};
VZ_RECORD(PairStart, code, expiresAt)

// The pairing poll's data; answered to the front end unchanged as the pairing's status.
struct PairResponse {
  std::string status;
  std::optional<std::string> jwt;
  std::optional<std::string> user_id;
  std::optional<std::int64_t> expires_at;
};
VZ_RECORD(PairResponse, status, jwt, user_id, expires_at)
using AuthStatus = PairResponse;

// One catalogue track, as the service sends it and the front end receives it.
struct StreamingTrack {
  std::string track_id;
  std::string title;
  std::string artist;
  std::string album;
  double duration_seconds = 0;  // written with a decimal point: 215 as 215.0
  std::string stream_url;
  std::optional<std::string> artwork_url;  // an address, or a path on the service's origin
  std::string age_rating;
};
VZ_RECORD(StreamingTrack, track_id, title, artist, album, duration_seconds, stream_url, artwork_url, age_rating)

// The stream-address reply's data.
struct R {
  std::string url;
};

}  // namespace vz::streaming

template <>
struct vz::strict::Fields<vz::streaming::PairStart> {
  using T = streaming::PairStart;
  static constexpr std::string_view name = "PairStart";
  static constexpr auto list = std::tuple{field<&T::code>("code"), field<&T::expiresAt>("expiresAt")};
};

template <>
struct vz::strict::Fields<vz::streaming::PairResponse> {
  using T = streaming::PairResponse;
  static constexpr std::string_view name = "PairResponse";
  static constexpr auto list = std::tuple{field<&T::status>("status"), field<&T::jwt>("jwt"),
                                          field<&T::user_id>("user_id"), field<&T::expires_at>("expires_at")};
};

template <>
struct vz::strict::Fields<vz::streaming::StreamingTrack> {
  using T = streaming::StreamingTrack;
  static constexpr std::string_view name = "StreamingTrack";
  static constexpr auto list =
      std::tuple{field<&T::track_id>("track_id"),     field<&T::title>("title"),
                 field<&T::artist>("artist"),         field<&T::album>("album"),
                 field<&T::duration_seconds>("duration_seconds"), field<&T::stream_url>("stream_url"),
                 field<&T::artwork_url>("artwork_url"), field<&T::age_rating>("age_rating")};
};

template <>
struct vz::strict::Fields<vz::streaming::R> {
  static constexpr std::string_view name = "R";
  static constexpr auto list = std::tuple{field<&streaming::R::url>("url")};
};
