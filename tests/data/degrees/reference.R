# R's degree table: Rscript tests/data/degrees/reference.R FILE:K ... > tests/data/degrees/r.tsv
# (from the source tree's top folder; R 4.2.2, Debian's r-base-core). One line per file and
# degree: file, degree, s, R², adjusted R², AICc, BIC, PRESS, the F test's p-value.
# AICc and BIC without R's constant n (log(2 pi) + 1), with p = degree + 2 (logLik's df).
options(digits = 17)
readPoints <- function(path) {  # lines of two numbers (blanks or ';' between, ',' as '.')
  l <- gsub(",", ".", gsub(";", " ", readLines(path, encoding = "UTF-8")))
  f <- strsplit(trimws(l), "[ \t]+")
  ok <- sapply(f, function(v) length(v) == 2 && all(!is.na(suppressWarnings(as.numeric(v)))))
  m <- do.call(rbind, lapply(f[ok], as.numeric))
  data.frame(x = m[, 1], y = m[, 2])
}
# poly() refuses degrees whose raw powers look dependent to its QR (x over 0 .. 1000 at
# degree 30): there the columns are the Chebyshev polynomials of x mapped onto -1 .. 1,
# the same polynomials of degree k, by their recurrence.
chebyshev <- function(x, k) {
  t <- (2 * x - min(x) - max(x)) / (max(x) - min(x))
  m <- matrix(0, length(t), k + 1); m[, 1] <- 1; m[, 2] <- t
  if (k >= 2) for (j in 3:(k + 1)) m[, j] <- 2 * t * m[, j - 1] - m[, j - 2]
  m[, -1, drop = FALSE]
}
for (a in commandArgs(TRUE)) {
  parts <- strsplit(a, ":")[[1]]; path <- parts[1]; K <- as.integer(parts[2])
  d <- readPoints(path); n <- nrow(d)
  fitOf <- function(k) tryCatch(lm(y ~ poly(x, k), d), error = function(e) {
    d$C <- chebyshev(d$x, k); lm(y ~ C, d) })
  fits <- lapply(1:K, fitOf)
  for (k in 1:K) {
    f <- fits[[k]]; p <- k + 2; s <- summary(f)
    stopifnot(attr(logLik(f), "df") == p)
    aicc <- if (n - p - 1 > 0) AIC(f) - n * (log(2 * pi) + 1) + 2 * p * (p + 1) / (n - p - 1) else NaN
    bic <- BIC(f) - n * (log(2 * pi) + 1)
    press <- sum((resid(f) / (1 - hatvalues(f)))^2)
    below <- if (k == 1) lm(y ~ 1, d) else fits[[k - 1]]
    pf <- anova(below, f)[2, "Pr(>F)"]
    cat(path, k, sprintf("%.17g", c(s$sigma, s$r.squared, s$adj.r.squared, aicc, bic, press, pf)), sep = "\t")
    cat("\n")
  }
}
