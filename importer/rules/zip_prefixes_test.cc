#include "importer/rules/zip_prefixes.h"

#include <gtest/gtest.h>

namespace pvx {
namespace {

TEST(ZipPrefixesTest, EachPrefixGivesEveryStateCodeItsZipCodesBelongTo) {
  const struct {
    const char* prefix;
    const char* codes;
  } kCases[] = {
      {"021", "MA"},         {"100", "NY"},
      {"005", "NY"},                         // Holtsville's, far from the rest of New York's
      {"006", "PR"},                         // a territory
      {"090", "AE"},                         // the armed forces in Europe
      {"063", "CTNY"},                       // shared by two states
      {"205", "DCMDVA"},                     // by three
      {"969", "FMGUMHMPPW"}, {"999", "AK"},  // the last
      {"000", ""},                           // no ZIP code begins so
      {"213", ""},           {"02", ""},     // not three digits
      {"0213", ""},          {"A21", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(StateCodesOfZipPrefix(c.prefix), c.codes);
  }
}

}  // namespace
}  // namespace pvx
