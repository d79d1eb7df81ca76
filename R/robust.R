# Robust location and scatter for the Mahalanobis depth, by name.

scatter_estimates <- c("moment", "mcd")

# Turns `scatter` into one of scatter_estimates (case-insensitive, unique
# abbreviations allowed).
resolve_scatter <- function(scatter, call = NULL) {
  if (!is_scalar(scatter, is.character)) {
    abort_varnex(paste0("`scatter` must be \"moment\" (mean and covariance) or \"mcd\" ",
                        "(minimum covariance determinant)."),
                 "varnex_error_argument", call)
  }
  hit <- scatter_estimates[startsWith(scatter_estimates, tolower(scatter))]
  if (!nzchar(scatter) || length(hit) != 1L) {
    abort_varnex(sprintf("Unknown `scatter` \"%s\"; use \"moment\" or \"mcd\".", scatter),
                 "varnex_error_argument", call)
  }
  hit
}

# The reweighted MCD of the rows of `data` (robustbase::covMcd with its
# defaults: h = (n + d + 1) / 2, consistency and small-sample factors).
# FastMCD draws random subsets; a fixed seed makes the estimate, and so every
# depth built on it, repeat, and R's generator is left as it was.
mcd_estimate <- function(data, call = NULL) {
  n <- nrow(data)
  d <- ncol(data)
  if (n < 2L * d + 1L) {
    abort_varnex(sprintf("The MCD needs at least 2d + 1 = %d observations; `data` has %d.",
                         2L * d + 1L, n), "varnex_error_argument", call)
  }
  fit <- with_fixed_seed(20240917L, suppressWarnings(robustbase::covMcd(data)))
  if (!is.null(fit$singularity) || any(!is.finite(fit$cov)) ||
      min(eigen(fit$cov, symmetric = TRUE, only.values = TRUE)$values) <= 0) {
    abort_varnex(
      paste0("The MCD scatter of `data` is singular: at least half of the observations lie on ",
             "a hyperplane (exact fit), so no Mahalanobis distance exists; ",
             "use scatter = \"moment\" or give `sigma`."),
      "varnex_error_singular", call
    )
  }
  list(mu = unname(fit$center), sigma = unname(fit$cov))
}

# Evaluates `expr` with R's generator set to `seed` (Mersenne-Twister,
# inversion, rejection sampling), then restores the caller's state.
with_fixed_seed <- function(seed, expr) {
  env <- globalenv()
  had <- exists(".Random.seed", envir = env, inherits = FALSE)
  if (had) {
    old <- get(".Random.seed", envir = env, inherits = FALSE)
    on.exit(assign(".Random.seed", old, envir = env))
  } else {
    on.exit(if (exists(".Random.seed", envir = env, inherits = FALSE)) {
      rm(".Random.seed", envir = env)
    })
  }
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
  expr
}
