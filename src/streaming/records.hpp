#pragma once
// The service's reply records, read by the strict record rules and written to the front end as
// compact objects in declaration order, both from one description per record.
#include <cstdint>
#include <optional>
#include <string>

#include "common/record.hpp"

namespace vz::streaming {

// The pairing start's data: the code the user enters on the service's side, passed on as it came.
struct PairStart {
  std::string code;
  std::string expiresAt;  // the service's own notation, neither read nor checked
};

// The pairing poll's data; answered to the front end unchanged as the pairing's status.
struct PairResponse {
  std::string status;
  std::optional<std::string> jwt;
  std::optional<std::string> user_id;
  std::optional<std::int64_t> expires_at;
};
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

// The stream-address reply's data.
struct R {
  std::string url;
};

}  // namespace vz::streaming

VZ_STRICT_RECORD(vz::streaming, PairStart, code, expiresAt)
VZ_STRICT_RECORD(vz::streaming, PairResponse, status, jwt, user_id, expires_at)
VZ_STRICT_RECORD(vz::streaming, StreamingTrack, track_id, title, artist, album, duration_seconds, stream_url,
                 artwork_url, age_rating)
VZ_STRICT_RECORD(vz::streaming, R, url)
