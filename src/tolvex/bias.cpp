// The bias table: the optimum values of F1..F6.
#include "tolvex.h"

double f_bias[TOLVEX_BIAS_COUNT] = {-450.0, -450.0, 390.0, -330.0, -180.0, -140.0};
