// The CPUs this process may run on, which taskset and CPU-limited containers narrow.
#ifndef PVX_COMMON_USABLE_CPUS_H_
#define PVX_COMMON_USABLE_CPUS_H_

#include <sched.h>

namespace pvx {

inline int UsableCpus() {
  cpu_set_t cpus;
  if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return CPU_COUNT(&cpus);
}

}  // namespace pvx

#endif  // PVX_COMMON_USABLE_CPUS_H_
