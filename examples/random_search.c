/* Random search as an external optimiser for tolvex run --external, in C:
 *
 *   tolvex run --objectives F4 --dims 10 --reps 3 --name rs-in-c --external build/release/tolvex_random_search
 *
 * It draws its points as tolvex run --optimiser random does (splitmix64 from
 * TOLVEX_SEED; lower + (upper - lower) * u, u from 53 bits), writes each as a
 * line of hex floats (exact), and reads back one error and then "continue"
 * or "done". Needs nothing of tolvex but its environment and the protocol. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state;

static uint64_t next(void) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

static double unit(void) { return (double)(next() >> 11) * 0x1p-53; }

static const char *setting(const char *name) {
  const char *value = getenv(name);
  if (value == NULL) {
    fprintf(stderr, "random_search: %s is not set: run me with tolvex run --external\n", name);
    exit(2);
  }
  return value;
}

int main(void) {
  const int n = atoi(setting("TOLVEX_DIMENSION"));
  const double lower = strtod(setting("TOLVEX_LOWER"), NULL), upper = strtod(setting("TOLVEX_UPPER"), NULL);
  state = strtoull(setting("TOLVEX_SEED"), NULL, 10);
  char line[64];
  for (;;) {
    for (int j = 0; j < n; ++j) printf(j == 0 ? "%a" : " %a", lower + (upper - lower) * unit());
    printf("\n");
    if (fflush(stdout) != 0) return 1;
    if (fgets(line, sizeof line, stdin) == NULL) return 1;  /* the error: unused by random search */
    if (fgets(line, sizeof line, stdin) == NULL) return 1;
    if (strncmp(line, "done", 4) == 0) return 0;
  }
}
