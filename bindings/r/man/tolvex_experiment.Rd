\name{tolvex_experiment}
\alias{tolvex_experiment}
\title{Your optimiser over objectives x dimensions x repetitions}
\description{
Calls \code{optimiser(problem)} for every run of the campaign, each a
logged problem (see \code{\link{tolvex_problem}}), and records each run as
it ends. The outputs are those of \code{tolvex run}: the CSV log, the
records (which \code{tolvex report} and \code{tolvex merge} read) and
IOHprofiler data. Every setting reaches the library's own rules as given.
}
\usage{
tolvex_experiment(optimiser, name, objectives = "F1", dimensions = 10L, repetitions = 5L,
                  budget = NULL, seed = "1", log = NULL, records = NULL, ioh = NULL,
                  resume = FALSE, parameters = NULL)
}
\arguments{
  \item{optimiser}{a function of one problem, which evaluates it until \code{problem$done()}.}
  \item{name}{the algorithm's name in the data.}
  \item{objectives}{labels or names, or \code{"all"}.}
  \item{dimensions}{whole numbers from 1 to 1000.}
  \item{repetitions}{runs per objective and dimension.}
  \item{budget}{evaluations or \code{"5000xn"}; \code{NULL}: 10000 x n.}
  \item{seed}{the master seed.}
  \item{log, records, ioh}{the outputs' paths, or \code{NULL}.}
  \item{resume}{\code{TRUE} to continue the campaign of a records file.}
  \item{parameters}{your optimiser's parameters, a named list, kept in every record.}
}
\value{The number of runs held.}
\examples{
random_search <- function(problem) {
  while (!problem$done()) problem$f(runif(problem$dimension, problem$lower, problem$upper))
}
records <- tempfile(fileext = ".jsonl")
tolvex_experiment(random_search, "random", objectives = "F1", dimensions = 2L, repetitions = 2L,
                  budget = 50, records = records)
unlink(records)
}
