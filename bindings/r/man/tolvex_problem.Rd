\name{tolvex_problem}
\alias{tolvex_problem}
\title{One logged run of your own optimiser}
\description{
A run on one objective and dimension, logged as the reference optimisers'
runs are: every evaluation counts against the budget, and the run's error
f(x) - f(x*) is formed in extended precision and traced at every improvement.
}
\usage{
tolvex_problem(objective, n, repetition = 0L, name = "user", seed = "1", budget = NULL)
}
\arguments{
  \item{objective}{one text: a label (\code{"F4"}) or an exported name.}
  \item{n}{the dimension.}
  \item{repetition}{the repetition, 0 or more: with the seed it fixes the run's own seed.}
  \item{name}{the algorithm's name in the data.}
  \item{seed}{the master seed, a whole number from 0 to 2^64 - 1 (text for those beyond 2^53).}
  \item{budget}{evaluations, or \code{"5000xn"}; \code{NULL} for the default, 10000 x n.}
}
\value{
A list: \code{f(x)} evaluates a point (or a matrix of points by rows) and
gives its errors; \code{done()}, \code{evaluations()} and \code{best()} say
where the run stands; \code{objective}, \code{dimension}, \code{budget},
\code{seed}, \code{lower} and \code{upper} describe it.
}
\examples{
p <- tolvex_problem("F1", 2, budget = 3)
p$f(rbind(c(0, 0), c(1, 1), c(2, 2)))
p$done()
}
