\name{tolvex_evaluate}
\alias{tolvex_evaluate}
\title{Evaluate points on one of the nineteen objectives}
\description{
Evaluates points on an objective of the tolvex C library; every double
result is the library's, bit for bit, on every machine.
}
\usage{
tolvex_evaluate(objective, x, extended = FALSE, threads = 1L)
}
\arguments{
  \item{objective}{one text: a label (\code{"F4"}) or an exported name (\code{"Shifted_Rastrigin"}).}
  \item{x}{a numeric vector (one point) or a matrix with one point per row.
    Complex numbers, text, arrays of more than two dimensions and \code{NA}
    are refused (\code{NaN} is a value).}
  \item{extended}{\code{TRUE} for the extended-precision results as exact decimal text.}
  \item{threads}{threads of the library's pool for a matrix of points; 0 for all.}
}
\value{
A double vector with one result per point, or, with \code{extended = TRUE},
a character vector of their exact decimal values.
}
\examples{
tolvex_evaluate("F4", rbind(rep(0, 10), 1:10))
tolvex_evaluate("F1", c(1, 2), extended = TRUE)
}
