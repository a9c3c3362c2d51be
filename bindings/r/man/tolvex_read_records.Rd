\name{tolvex_read_records}
\alias{tolvex_read_records}
\title{A records file as a data frame}
\description{
Reads the records of \code{tolvex run --records}, of \code{tolvex merge} or
of \code{\link{tolvex_experiment}}: one row per run.
}
\usage{
tolvex_read_records(path)
}
\arguments{
  \item{path}{the records file.}
}
\value{A data frame with one row per run (its settings, evaluations, best error and failure).}
\examples{
records <- tempfile(fileext = ".jsonl")
origin <- function(problem) problem$f(rep(0, problem$dimension))
tolvex_experiment(origin, "origin", objectives = "F1", dimensions = 2L, repetitions = 1L,
                  budget = 1, records = records)
tolvex_read_records(records)[, c("objective", "best_error")]
unlink(records)
}
