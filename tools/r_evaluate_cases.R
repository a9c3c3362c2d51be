# The golden points of tools/same_bits.py through the R package: each case's
# raw doubles in, its raw double results out.
#   Rscript tools/r_evaluate_cases.R CASES_DIR OUT_DIR  (a tool of the tests: not part of the package)
arguments <- commandArgs(trailingOnly = TRUE)
folder <- arguments[1]
out <- arguments[2]
library(tolvex)
dir.create(out, showWarnings = FALSE, recursive = TRUE)
for (line in readLines(file.path(folder, "cases.txt"))) {
  words <- strsplit(line, " ")[[1]]
  name <- words[1]; n <- as.integer(words[2]); m <- as.integer(words[3])
  stem <- sprintf("%s_%d", name, n)
  points <- readBin(file.path(folder, paste0(stem, ".points")), "double", n * m, size = 8, endian = "little")
  y <- tolvex_evaluate(name, matrix(points, nrow = m, byrow = TRUE))
  writeBin(y, file.path(out, paste0(stem, ".result")), size = 8, endian = "little")
}
