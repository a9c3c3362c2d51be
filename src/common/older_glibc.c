/* Linked only into the wheel's libraries, which carry C++'s own library
 * statically so that they need nothing but the C library. That static
 * library refers to arc4random (std::random_device may draw from it), which
 * glibc has only from 2.36 on, and the reference alone would make the wheel
 * refuse to load on older systems (Ubuntu 22.04, RHEL 9). Nothing in tolvex
 * asks for a random device; this hidden definition satisfies the reference
 * inside each library with getrandom (glibc 2.25). */
#include <errno.h>
#include <stdint.h>
#include <sys/random.h>

__attribute__((visibility("hidden"))) uint32_t arc4random(void) {
  uint32_t value = 0;
  while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value && errno == EINTR) {
  }
  return value;
}
