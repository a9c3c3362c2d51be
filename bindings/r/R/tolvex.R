# The tolvex objectives from R, over the C library (.Call). Points are
# vectors, or matrices with one point per row; every double result is the C
# library's, bit for bit.

#' Evaluates points: a vector (one point) or a matrix (a point per row).
#' extended = TRUE gives the extended-precision results as exact decimal text.
tolvex_evaluate <- function(objective, x, extended = FALSE, threads = 1L) {
  if (!is.numeric(x) || is.complex(x)) stop("the points are a numeric vector or matrix")
  points <- if (is.matrix(x)) t(x) else matrix(x, ncol = 1L)
  storage.mode(points) <- "double"
  if (length(points) == 0L) stop("no points: give a vector of n numbers or an m x n matrix")
  if (anyNA(points) && any(is.na(points) & !is.nan(points))) stop("the points hold NA")
  .Call(tolvex_r_evaluate, objective, points, extended, as.integer(threads))
}

#' The objectives and their metadata, one row each.
tolvex_objectives <- function() {
  as.data.frame(.Call(tolvex_r_objectives), stringsAsFactors = FALSE)
}

#' The optimum's location (x) and value at dimension n.
tolvex_optimum <- function(objective, n) .Call(tolvex_r_optimum, objective, n)

# A logged problem as R sees it: call problem$f(x) (a vector, or a matrix of
# points by rows) until problem$done().
make_problem <- function(pointer) {
  state <- function() .Call(tolvex_r_problem_state, pointer)
  fixed <- state()
  list(
    objective = fixed$objective, dimension = fixed$dimension, repetition = fixed$repetition,
    budget = fixed$budget, seed = fixed$seed, lower = fixed$lower, upper = fixed$upper,
    f = function(x) {
      points <- if (is.matrix(x)) t(x) else matrix(as.double(x), ncol = 1L)
      storage.mode(points) <- "double"
      .Call(tolvex_r_problem_evaluate, pointer, points)
    },
    done = function() state()$done,
    evaluations = function() state()$evaluations,
    best = function() state()$best,
    pointer = pointer
  )
}

#' One run of your own optimiser, logged as the reference optimisers' runs
#' are; complete it with records = "file.jsonl" to write its record.
tolvex_problem <- function(objective, n, repetition = 0L, name = "user", seed = "1", budget = 10000 * n) {
  make_problem(.Call(tolvex_r_problem_open, objective, as.integer(n), as.integer(repetition), name,
                     as.character(seed), as.double(budget)))
}

#' Your optimiser on objectives x dimensions x repetitions: optimiser(problem)
#' is called for every run, which is recorded as it ends. The outputs are
#' those of tolvex run (log, records, ioh); resume = TRUE continues a
#' records file. Gives the number of runs held.
tolvex_experiment <- function(optimiser, name, objectives = "F1", dimensions = 10L, repetitions = 5L,
                              budget = NULL, seed = "1", log = NULL, records = NULL, ioh = NULL,
                              resume = FALSE, parameters = NULL) {
  numbers <- vapply(objectives, function(o) {
    table <- tolvex_objectives()
    k <- which(toupper(table$label) == toupper(o) | table$name == o)
    if (length(k) != 1L) stop(sprintf("unknown objective '%s'", o))
    k
  }, integer(1))
  outputs <- c(log = log, records = records, ioh = ioh)
  # (A name with "=" would be recorded as another parameter: "a=b" = 1 as a of "b=1".)
  if (!is.null(parameters) && (is.null(names(parameters)) || any(grepl("=", names(parameters), fixed = TRUE)))) {
    stop("parameters is a named list, and no name has a \"=\"")
  }
  # A number as the shortest of 15 or 17 digits that reads back as itself.
  text_of <- function(v) {
    if (!is.numeric(v)) return(as.character(v))
    short <- format(v, digits = 15)
    if (as.numeric(short) == v) short else format(v, digits = 17)
  }
  own <- if (is.null(parameters)) NULL else paste0(names(parameters), "=", vapply(parameters, text_of, ""))
  campaign <- .Call(tolvex_r_campaign_open, name, sort(unique(as.integer(numbers))),
                    sort(unique(as.integer(dimensions))), as.integer(repetitions),
                    if (is.null(budget)) NULL else as.character(budget), as.character(seed),
                    if (length(outputs)) outputs else NULL, resume, own)
  while (!is.null(run <- .Call(tolvex_r_campaign_next, campaign))) {
    problem <- make_problem(run)
    optimiser(problem)
    .Call(tolvex_r_problem_complete, run, campaign, NULL)
  }
  .Call(tolvex_r_campaign_finish, campaign)
}

#' A records file (tolvex run --records, merge, or an experiment's) as a data frame.
tolvex_read_records <- function(path) {
  as.data.frame(.Call(tolvex_r_read_records, path.expand(path)), stringsAsFactors = FALSE)
}
