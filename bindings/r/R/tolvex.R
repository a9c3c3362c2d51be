# The tolvex objectives from R, over the C library (.Call). Points are
# vectors, or matrices with one point per row; every double result is the C
# library's, bit for bit.

# Points as the library takes them, a column each: a numeric vector (one
# point) or matrix (a point per row). Complex numbers, text, arrays of more
# than two dimensions and NA (not NaN, a value) are refused, never converted.
points_of <- function(x) {
  if (!is.numeric(x) || is.complex(x)) stop("the points are a numeric vector or matrix")
  if (length(dim(x)) > 2L) stop("the points are a vector or a matrix, not an array of dimensions ", paste(dim(x), collapse = " x "))
  points <- if (is.matrix(x)) t(x) else matrix(x, ncol = 1L)
  storage.mode(points) <- "double"
  if (length(points) == 0L) stop("no points: give a vector of n numbers or an m x n matrix")
  if (anyNA(points) && any(is.na(points) & !is.nan(points))) stop("the points hold NA")
  points
}

# A number as the shortest of 15 or 17 digits that reads back as itself.
number_text <- function(v) {
  short <- format(v, digits = 15)
  if (as.numeric(short) == v) short else format(v, digits = 17)
}

# A setting as the text the library reads, so that its rules and messages
# are the library's: text as given; a number by its digits, never rounded
# (2.7 stays "2.7", which a whole-number rule refuses; 1e5 is "100000"); NA
# as "NA"; the items of a vector joined by commas.
setting_text <- function(v) {
  if (is.character(v)) return(paste(ifelse(is.na(v), "NA", v), collapse = ","))
  if (!is.numeric(v) || is.complex(v) || length(v) == 0L) return(paste(format(v), collapse = ","))
  paste(vapply(v, function(x) {
    if (is.na(x)) "NA" else if (is.finite(x) && x == round(x) && abs(x) < 2^53) format(x, scientific = FALSE) else number_text(x)
  }, ""), collapse = ",")
}

#' Evaluates points: a vector (one point) or a matrix (a point per row).
#' extended = TRUE gives the extended-precision results as exact decimal text.
tolvex_evaluate <- function(objective, x, extended = FALSE, threads = 1L) {
  .Call(tolvex_r_evaluate, objective, points_of(x), extended, as.integer(threads))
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
    f = function(x) .Call(tolvex_r_problem_evaluate, pointer, points_of(x)),
    done = function() state()$done,
    evaluations = function() state()$evaluations,
    best = function() state()$best,
    pointer = pointer
  )
}

#' One run of your own optimiser, logged as the reference optimisers' runs
#' are; complete it with records = "file.jsonl" to write its record. The
#' budget is a number of evaluations or "5000xn"; NULL, the default, 10000 x n.
tolvex_problem <- function(objective, n, repetition = 0L, name = "user", seed = "1", budget = NULL) {
  make_problem(.Call(tolvex_r_problem_open, objective, setting_text(n), as.double(repetition), name,
                     setting_text(seed), if (is.null(budget)) NULL else setting_text(budget)))
}

#' Your optimiser on objectives x dimensions x repetitions: optimiser(problem)
#' is called for every run, which is recorded as it ends. The outputs are
#' those of tolvex run (log, records, ioh); resume = TRUE continues a
#' records file. Gives the number of runs held.
tolvex_experiment <- function(optimiser, name, objectives = "F1", dimensions = 10L, repetitions = 5L,
                              budget = NULL, seed = "1", log = NULL, records = NULL, ioh = NULL,
                              resume = FALSE, parameters = NULL) {
  outputs <- c(log = log, records = records, ioh = ioh)
  # (A name with "=" would be recorded as another parameter: "a=b" = 1 as a of "b=1".)
  if (!is.null(parameters) && (is.null(names(parameters)) || any(grepl("=", names(parameters), fixed = TRUE)))) {
    stop("parameters is a named list, and no name has a \"=\"")
  }
  text_of <- function(v) if (is.numeric(v)) number_text(v) else as.character(v)
  own <- if (is.null(parameters)) NULL else paste0(names(parameters), "=", vapply(parameters, text_of, ""))
  campaign <- .Call(tolvex_r_campaign_open, name, setting_text(objectives), setting_text(dimensions),
                    setting_text(repetitions), if (is.null(budget)) NULL else setting_text(budget), setting_text(seed),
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
