// The fuzz targets' property check.
#ifndef PVX_FUZZ_FUZZ_CHECK_H_
#define PVX_FUZZ_FUZZ_CHECK_H_

#include <cstdio>

// A broken property: says which one, then stops the run as a crash would.
#define PVX_CHECK(condition)                                                       \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                            \
    }                                                                              \
  } while (false)

#endif  // PVX_FUZZ_FUZZ_CHECK_H_
