#pragma once
// A failure that code decides by: the code to branch on and the text the user is told. A caller
// that must tell failures apart looks at the code; the text only travels on.
#include <string>

namespace vz {

template <class Code>
struct Status {
  Code code;
  std::string text;
};

}  // namespace vz
