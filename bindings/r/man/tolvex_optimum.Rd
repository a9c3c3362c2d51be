\name{tolvex_optimum}
\alias{tolvex_optimum}
\title{The optimum of an objective at a dimension}
\description{
The optimum's location and the objective's value there.
}
\usage{
tolvex_optimum(objective, n)
}
\arguments{
  \item{objective}{one text: a label (\code{"F4"}) or an exported name.}
  \item{n}{the dimension, a whole number in the objective's range.}
}
\value{A list with \code{x}, the location (n numbers), and \code{value}.}
\examples{
o <- tolvex_optimum("F1", 10)
o$value
}
