/* Prints the layout of the suite's structures, which the Python package
 * mirrors with ctypes: "NAME SIZE OFFSET..." with the offsets of the fields
 * in declaration order. The Python tests compare their mirrors with it. */
#include <stddef.h>
#include <stdio.h>

#include "tolvex/suite.h"

/* The offsets become an array initialiser, so the loop takes its length from sizeof and one macro
   serves structures of any length, given at least one offset. #type prints the name as it is
   written in the call. For tolvex_run_key, with three offsets, the line holds five words: the
   name, the size and the three offsets. */
#define SHOW(type, ...)                                                   \
  do {                                                                    \
    const size_t offsets[] = {__VA_ARGS__};                               \
    printf("%s %zu", #type, sizeof(type));                                \
    for (size_t i = 0; i < sizeof offsets / sizeof offsets[0]; ++i) printf(" %zu", offsets[i]); \
    printf("\n");                                                         \
  } while (0)

/* Every number printed is a compile-time constant, so the output depends on the header and the
   target's ABI alone, and on no argument or library call. */
int main(void) {
  /* The field lists are kept by hand: the compiler rejects a name that doesn't exist, but not a
     missing or misplaced one. A field added to a structure must be added here too, at its place in
     the declaration. */
  SHOW(tolvex_objective, offsetof(tolvex_objective, number), offsetof(tolvex_objective, label),
       offsetof(tolvex_objective, name), offsetof(tolvex_objective, description), offsetof(tolvex_objective, extended),
       offsetof(tolvex_objective, twin), offsetof(tolvex_objective, min_dimension),
       offsetof(tolvex_objective, max_dimension), offsetof(tolvex_objective, shift_name),
       offsetof(tolvex_objective, shift), offsetof(tolvex_objective, component_shift_name),
       offsetof(tolvex_objective, bias), offsetof(tolvex_objective, optimum_lower),
       offsetof(tolvex_objective, optimum_upper), offsetof(tolvex_objective, domain_lower),
       offsetof(tolvex_objective, domain_upper));
  SHOW(tolvex_run_settings, offsetof(tolvex_run_settings, objective), offsetof(tolvex_run_settings, dimension),
       offsetof(tolvex_run_settings, repetition), offsetof(tolvex_run_settings, optimiser), offsetof(tolvex_run_settings, budget),
       offsetof(tolvex_run_settings, master_seed), offsetof(tolvex_run_settings, target),
       offsetof(tolvex_run_settings, parameters), offsetof(tolvex_run_settings, user_parameters));
  SHOW(tolvex_optimiser, offsetof(tolvex_optimiser, id), offsetof(tolvex_optimiser, record_name),
       offsetof(tolvex_optimiser, cli_name), offsetof(tolvex_optimiser, description),
       offsetof(tolvex_optimiser, runnable), offsetof(tolvex_optimiser, parameter_count),
       offsetof(tolvex_optimiser, parameters));
  SHOW(tolvex_parameter, offsetof(tolvex_parameter, name), offsetof(tolvex_parameter, integer),
       offsetof(tolvex_parameter, lowest), offsetof(tolvex_parameter, highest), offsetof(tolvex_parameter, fallback),
       offsetof(tolvex_parameter, default_text), offsetof(tolvex_parameter, help), offsetof(tolvex_parameter, name_key));
  SHOW(tolvex_run_key, offsetof(tolvex_run_key, objective), offsetof(tolvex_run_key, dimension),
       offsetof(tolvex_run_key, repetition));
  /* An offset tells where a field starts, not its type: a field changed to another type of the
     same size and alignment leaves this line as it was. */
  SHOW(tolvex_output_format, offsetof(tolvex_output_format, name), offsetof(tolvex_output_format, description),
       offsetof(tolvex_output_format, kind), offsetof(tolvex_output_format, to_stdout),
       offsetof(tolvex_output_format, failure_hint),
       offsetof(tolvex_output_format, write));
  SHOW(tolvex_campaign_settings, offsetof(tolvex_campaign_settings, plan), offsetof(tolvex_campaign_settings, run),
       offsetof(tolvex_campaign_settings, algorithm), offsetof(tolvex_campaign_settings, outputs),
       offsetof(tolvex_campaign_settings, resume), offsetof(tolvex_campaign_settings, shard),
       offsetof(tolvex_campaign_settings, shards));
  /* The size counts as much as the offsets here, since it is the stride from one point to the next
     in an array, trailing padding included. */
  SHOW(tolvex_trace_point, offsetof(tolvex_trace_point, evaluation), offsetof(tolvex_trace_point, best_error));
  SHOW(tolvex_run_result, offsetof(tolvex_run_result, evaluations), offsetof(tolvex_run_result, best_error),
       offsetof(tolvex_run_result, trace_length), offsetof(tolvex_run_result, trace));
  /* Padding between fields shows as a gap in the offsets: a 4-byte count followed by an 8-byte
     aligned pointer would put the pointer at 8, not 4. */
  SHOW(tolvex_plan, offsetof(tolvex_plan, objective_count), offsetof(tolvex_plan, objectives),
       offsetof(tolvex_plan, dimension_count), offsetof(tolvex_plan, dimensions), offsetof(tolvex_plan, repetitions),
       offsetof(tolvex_plan, budget), offsetof(tolvex_plan, budget_per_dimension));
  SHOW(tolvex_record, offsetof(tolvex_record, settings), offsetof(tolvex_record, version),
       offsetof(tolvex_record, math), offsetof(tolvex_record, algorithm), offsetof(tolvex_record, plan),
       offsetof(tolvex_record, result), offsetof(tolvex_record, failure));
  SHOW(tolvex_problem_info, offsetof(tolvex_problem_info, settings), offsetof(tolvex_problem_info, seed),
       offsetof(tolvex_problem_info, lower), offsetof(tolvex_problem_info, upper));
  /* SHOW ignores what printf returns. The stream's error flag stays set once a write has failed,
     so this one test covers the failures recorded on any line above. */
  return ferror(stdout) ? 1 : 0;
}
