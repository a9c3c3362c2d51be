# The R package against the C library's own answers: points by rows, the
# list, the optimum, the extended text, logged problems, and refusals.

test_that("points are evaluated by rows, a batch being its single calls", {
  x <- rbind(rep(0, 10), rep(1, 10), 1:10)
  y <- tolvex_evaluate("F4", x)
  expect_length(y, 3)
  for (k in 1:3) expect_identical(tolvex_evaluate("F4", x[k, ]), y[k])
  expect_identical(tolvex_evaluate("Shifted_Rastrigin", x), y)
  expect_identical(tolvex_evaluate("F4", x, threads = 0L), y)
})

test_that("the objectives and their optima", {
  table <- tolvex_objectives()
  expect_equal(nrow(table), 19)
  expect_identical(table$label[4], "F4")
  for (k in 1:6) {
    o <- tolvex_optimum(table$label[k], 10)
    expect_length(o$x, 10)
    expect_identical(o$value, table$bias[k])
    expect_identical(tolvex_evaluate(table$label[k], o$x), o$value)
  }
})

test_that("the extended result is exact decimal text that rounds to the double result", {
  x <- c(1, 2)
  text <- tolvex_evaluate("F1", x, extended = TRUE)
  expect_match(text, "^-?[0-9]\\.[0-9]+e[+-][0-9]+$")
  expect_identical(as.numeric(text), tolvex_evaluate("F1", x))
  expect_identical(tolvex_evaluate("F1", tolvex_optimum("F1", 2)$x, extended = TRUE), "-4.5e+02")
})

test_that("a logged problem counts, traces and records as the library does", {
  records <- tempfile(fileext = ".jsonl")
  nelder_mead <- function(problem) {
    set.seed(as.numeric(substr(problem$seed, 1, 9)))
    while (!problem$done()) {
      optim(runif(problem$dimension, problem$lower, problem$upper), function(x) problem$f(x),
            method = "Nelder-Mead", control = list(maxit = problem$budget))
    }
  }
  held <- tolvex_experiment(nelder_mead, "optim-NM", objectives = c("F1", "F6"), dimensions = c(2L, 5L),
                            repetitions = 2L, budget = "100xn", records = records, parameters = list(alpha = 1, rho = 0.7))
  expect_equal(held, 8)
  d <- tolvex_read_records(records)
  expect_equal(nrow(d), 8)
  expect_identical(unique(d$algorithm), "optim-NM")
  expect_identical(unique(d$user_parameters), "alpha=1,rho=0.7")
  expect_identical(d$evaluations, d$budget)
  expect_identical(d$budget, 100 * as.numeric(d$dimension))
  expect_true(all(is.na(d$failure)))
  # The same records again: a resume keeps every run and makes none.
  again <- tolvex_experiment(function(problem) stop("no run is left to make"), "optim-NM",
                             objectives = c("F1", "F6"), dimensions = c(2L, 5L), repetitions = 2L,
                             budget = "100xn", records = records, resume = TRUE, parameters = list(alpha = 1, rho = 0.7))
  expect_equal(again, 8)
  expect_error(tolvex_experiment(nelder_mead, "optim-NM", objectives = c("F1", "F6"), dimensions = c(2L, 5L),
                                 repetitions = 2L, budget = "100xn", records = records, resume = TRUE,
                                 parameters = list(alpha = 2, rho = 0.7)),
               "user_parameters: \"alpha=1,rho=0.7\" / \"alpha=2,rho=0.7\"", fixed = TRUE)

  p <- tolvex_problem("F1", 2, budget = 3)
  expect_length(p$f(rbind(c(0, 0), c(1, 1), c(2, 2), c(3, 3))), 4)
  expect_equal(p$evaluations(), 3)
  expect_true(p$done())
})

test_that("bad input is an error naming what is wrong, never a crash", {
  expect_error(tolvex_evaluate("F99", 1), "unknown objective 'F99'")
  expect_error(tolvex_evaluate("F4", rep(0, 1001)), "F4 takes points of 1 to 1000 coordinates, not 1001")
  expect_error(tolvex_evaluate("F4", "a"), "numeric")
  expect_error(tolvex_evaluate("F4", complex(real = 1)), "numeric")
  expect_error(tolvex_evaluate("F4", numeric(0)), "no points")
  expect_error(tolvex_evaluate("F4", c(1, NA)), "NA")
  expect_error(tolvex_evaluate(c("F1", "F2"), 1), "one text")
  expect_error(tolvex_optimum("F4", 0), "F4 takes n from 1 to 1000")
  expect_error(tolvex_read_records(tempfile()), "cannot read")
  expect_error(tolvex_problem("F1", 2, budget = NaN), "the budget is a whole number")
  expect_error(tolvex_problem("F1", 2, budget = 1e300), "the budget is a whole number")
  expect_error(tolvex_experiment(identity, "x", objectives = "F1", dimensions = 2L, repetitions = 1L,
                                 parameters = list(`2w` = 1)), "a letter followed by letters")
  expect_error(tolvex_experiment(identity, "x", objectives = "F1", dimensions = 2L, repetitions = 1L,
                                 parameters = list(`a=b` = 1)), "no name has a")
})

test_that("what a setting cannot be is refused with the library's message, never converted", {
  run <- function(...) tolvex_experiment(function(problem) problem$f(rep(0, problem$dimension)), "mine", ...)
  cases <- list(
    list(function() run(dimensions = 2.7, repetitions = 1L), "a dimension is a whole number from 1 to 1000, not '2.7'"),
    list(function() run(dimensions = c(2, NA), repetitions = 1L), "not 'NA'"),
    list(function() run(dimensions = 2L, repetitions = 1.9), "the repetitions are a whole number from 1 to 1000000, not '1.9'"),
    list(function() run(objectives = "F99", dimensions = 2L, repetitions = 1L), "unknown objective 'F99'"),
    list(function() tolvex_evaluate("F1", array(0, c(2, 2, 10))), "not an array of dimensions 2 x 2 x 10"),
    list(function() tolvex_problem("F1", 2)$f(c(1 + 1i, 2)), "numeric vector or matrix"),
    list(function() tolvex_problem("F1", 2)$f(c(NA, 2)), "the points hold NA"),
    list(function() tolvex_problem("F1", 2.9), "a dimension is a whole number from 1 to 1000, not '2.9'"),
    list(function() tolvex_problem("F1", -1L), "a dimension is a whole number from 1 to 1000, not '-1'"),
    list(function() tolvex_problem("F1", 2, repetition = NA), "the repetition is a whole number from 0 to 2147483647, not NA"),
    list(function() tolvex_problem("F1", 2, name = NA), "the algorithm's name is one text, not NA"),
    # A campaign's settings named as R's arguments, in the library's words.
    list(function() run(dimensions = 2L, repetitions = 1L, resume = TRUE), "resume = TRUE needs records = FILE"),
    list(function() run(dimensions = 2L, repetitions = 1L, log = "same.csv", records = "same.csv"),
         "log and records name the same file")
  )
  for (case in cases) expect_error(case[[1]](), case[[2]], fixed = TRUE)
  held_file <- tempfile(fileext = ".jsonl")
  run(dimensions = 2L, repetitions = 1L, budget = 20, records = held_file)
  expect_error(run(dimensions = 2L, repetitions = 1L, budget = 20, records = held_file),
               paste0("records = ", held_file, " already holds records: resume (resume = TRUE) to continue"),
               fixed = TRUE)
  # What the command line takes, R takes: "all", and numbers written as R prints them.
  held <- run(objectives = "all", dimensions = 10L, repetitions = 1L, budget = 1e2, seed = 1e5)
  expect_equal(held, 19)
  p <- tolvex_problem("F1", 2, seed = 1e5, budget = 1e5)
  expect_equal(p$budget, 1e5)
  expect_identical(p$seed, tolvex_problem("F1", 2, seed = "100000")$seed)
})

test_that("a second campaign on a held records file is refused while the first runs", {
  records <- tempfile(fileext = ".jsonl")
  second <- NULL
  first <- function(problem) {
    if (is.null(second)) {
      second <<- tryCatch(tolvex_experiment(identity, "other", dimensions = 2L, repetitions = 1L, budget = 5,
                                            records = records), error = function(e) conditionMessage(e))
    }
    while (!problem$done()) problem$f(rep(0, problem$dimension))
  }
  expect_equal(tolvex_experiment(first, "mine", dimensions = 2L, repetitions = 1L, budget = 5, records = records), 1)
  expect_match(second, "is being written by another campaign running now", fixed = TRUE)
  expect_equal(nrow(tolvex_read_records(records)), 1)
})
