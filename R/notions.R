# The depth notions of the package, one row each: everything the R layer
# decides by notion is read from here.
#
# name         the package's name, what resolve_method() returns.
# aliases      common names accepted for `method`, normalised (lower case,
#              without spaces, hyphens and underscores); the name first.
# label        the name in titles of plots and printed objects.
# in_text      the name within a sentence of a message.
# front_end    the depth function of the notion.
# random       whether it is estimated from random draws (directions or
#              simplices), so that it takes a seed.
# exact_dims   dimensions with an exact engine (Inf: every dimension, for
#              the closed forms).
# exact_default_dims  dimensions where `exact = NULL` means exact (for the
#              Tukey depth in three dimensions also while the problem is
#              small, see exact_tukey_by_default()).
# shared       whether it can share directions among the query points.
# refined      whether it has the refined search around each point's best
#              shared direction.
# routine      the native routine of its per-point random engine.
# rows         the fewest observations it works with in d dimensions, and
#              why; `one` is TRUE for the Tukey depth when exact or with
#              shared directions, which need no more than one observation.
notion_table <- list(
  tukey = list(
    aliases = c("tukey", "halfspace", "location"),
    label = "Tukey", in_text = "Tukey", front_end = "depth_tukey",
    random = TRUE, exact_dims = 1:3, exact_default_dims = 1:2,
    shared = TRUE, refined = TRUE, routine = "tukey_depth_cpp",
    rows = function(d, one) {
      if (one) {
        list(n = 1, why = "at least one observation")
      } else {
        list(n = d + 1, why = "more rows than columns")
      }
    }
  ),
  projection = list(
    aliases = c("projection", "staheldonoho"),
    label = "Projection", in_text = "projection", front_end = "depth_projection",
    random = TRUE, exact_dims = integer(), exact_default_dims = integer(),
    shared = TRUE, refined = TRUE, routine = "projection_depth_cpp",
    rows = function(d, one) list(n = 2, why = "at least two observations")
  ),
  simplicial = list(
    aliases = c("simplicial", "liu"),
    label = "Simplicial", in_text = "simplicial", front_end = "depth_simplicial",
    random = TRUE, exact_dims = 1:2, exact_default_dims = 1:2,
    shared = FALSE, refined = FALSE, routine = "simplicial_depth_cpp",
    rows = function(d, one) list(n = d + 1, why = "d + 1 observations to span a simplex")
  ),
  spatial = list(
    aliases = c("spatial", "l1", "spatialsign"),
    label = "Spatial", in_text = "spatial", front_end = "depth_spatial",
    random = FALSE, exact_dims = Inf, exact_default_dims = Inf,
    shared = FALSE, refined = FALSE, routine = NULL,
    rows = function(d, one) list(n = 2, why = "at least two observations")
  ),
  mahalanobis = list(
    aliases = "mahalanobis",
    label = "Mahalanobis", in_text = "Mahalanobis", front_end = "depth_mahalanobis",
    random = FALSE, exact_dims = Inf, exact_default_dims = Inf,
    shared = FALSE, refined = FALSE, routine = NULL,
    rows = function(d, one) {
      list(n = d + 1, why = "more rows than columns, to estimate the covariance")
    }
  )
)

# One field of a notion's row.
notion_info <- function(notion, field) notion_table[[notion]][[field]]

# The package's names of the notions, in the order of the plots' defaults.
depth_methods <- names(notion_table)

# Every alias with the package's name of its notion.
method_aliases <- unlist(lapply(depth_methods, function(notion) {
  stats::setNames(rep(notion, length(notion_table[[notion]]$aliases)),
                  notion_table[[notion]]$aliases)
}))

# Whether the notion is a Monte Carlo estimate that takes a seed.
notion_is_random <- function(notion) isTRUE(notion_info(notion, "random"))

# The depth function of a notion.
depth_function <- function(method) get(notion_info(method, "front_end"), mode = "function")

# The largest dimension of the exact engine that `exact = NULL` (or TRUE)
# may choose; 0 for none.
exact_dims_max <- function(notion, by_default = FALSE) {
  dims <- notion_info(notion, if (by_default) "exact_default_dims" else "exact_dims")
  if (length(dims) == 0L) 0 else max(dims)
}
