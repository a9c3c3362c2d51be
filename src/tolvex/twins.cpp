// The Double_ twins: each calls its objective through the objective's
// exported entry point and rounds the 80-bit result to the nearest double
// (ties to even). A finite result beyond the double range becomes infinity.
#include "internal.h"

#define TOLVEX_DOUBLE_TWIN(objective) \
  double Double_##objective(int n, const double *x) { return static_cast<double>(tolvex::extended_from(objective(n, x))); }

TOLVEX_DOUBLE_TWIN(Shifted_Sphere)
TOLVEX_DOUBLE_TWIN(Schwefel_Problem)
TOLVEX_DOUBLE_TWIN(Shifted_Rosenbrock)
TOLVEX_DOUBLE_TWIN(Shifted_Rastrigin)
TOLVEX_DOUBLE_TWIN(Shifted_Griewank)
TOLVEX_DOUBLE_TWIN(Shifted_Ackley)
TOLVEX_DOUBLE_TWIN(f_Schwefel2_22)
TOLVEX_DOUBLE_TWIN(f_Schwefel1_2)
TOLVEX_DOUBLE_TWIN(Extended_f_10)
TOLVEX_DOUBLE_TWIN(f_Bohachevsky)
TOLVEX_DOUBLE_TWIN(f_Schaffer)
TOLVEX_DOUBLE_TWIN(f_Hybrid_12)
TOLVEX_DOUBLE_TWIN(f_Hybrid_13)
TOLVEX_DOUBLE_TWIN(f_Hybrid_14)
TOLVEX_DOUBLE_TWIN(f_Hybrid_15)
TOLVEX_DOUBLE_TWIN(f_Hybrid_16new)
TOLVEX_DOUBLE_TWIN(f_Hybrid_17new)
TOLVEX_DOUBLE_TWIN(f_Hybrid_18new)
TOLVEX_DOUBLE_TWIN(f_Hybrid_19new)
