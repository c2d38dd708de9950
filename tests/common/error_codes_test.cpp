// The page translates "err." followed by a code: every code it translates is one the back end
// answers, so a renamed or retired code cannot leave a translation that no error reaches.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/error_codes.hpp"

namespace vz {
namespace {

TEST(ErrorCodes, ThePagesTranslationsNameOnlyCodesTheBackEndAnswers) {
  const std::set<std::string_view> codes(error_code::kAll.begin(), error_code::kAll.end());
  EXPECT_EQ(codes.size(), error_code::kAll.size()) << "a code is listed twice";
  for (const std::string_view code : codes)
    EXPECT_TRUE(std::regex_match(std::string(code), std::regex("[A-Z][A-Z0-9]*(_[A-Z0-9]+)*"))) << code;

  std::ifstream in(std::string(VEVOZODID_SOURCE_DIR) + "/ui/src/i18n/locales/en.ts");
  ASSERT_TRUE(in) << "the page's English table is missing";
  std::stringstream text;
  text << in.rdbuf();
  const std::string table = text.str();
  const std::regex key("\"err\\.([^\"]*)\"\\s*:");
  size_t translated = 0;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), key); it != std::sregex_iterator(); ++it, ++translated)
    EXPECT_TRUE(codes.contains((*it)[1].str())) << "the page translates err." << (*it)[1] << ", a code no command answers";
  EXPECT_GT(translated, 0u) << "no \"err.\" key found: the table's form changed";
}

}  // namespace
}  // namespace vz
