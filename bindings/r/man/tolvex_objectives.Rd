\name{tolvex_objectives}
\alias{tolvex_objectives}
\title{The nineteen objectives and their metadata}
\description{
One row per objective: its label, exported name, description, the
dimensions it takes, its search domain, the box holding its optimum, and
its bias (its value at the optimum, for F1 to F6).
}
\usage{
tolvex_objectives()
}
\value{A data frame of 19 rows.}
\examples{
table <- tolvex_objectives()
table[table$label == "F4", ]
}
