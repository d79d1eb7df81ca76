#' Data depth, one interface for all notions
#'
#' `depth()` computes the depth of each row of `x` with respect to the data
#' cloud `data` by one of the five notions of the package and passes further
#' arguments on to the function of that notion.
#'
#' @inheritParams depth_mahalanobis
#' @param method The depth notion: one of `"tukey"`, `"projection"`,
#'   `"simplicial"`, `"spatial"` or `"mahalanobis"`.
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed` for the Monte Carlo depths or `mu` and `sigma` for the
#'   Mahalanobis depth.
#' @inherit depth_mahalanobis return
#' @seealso [depth_tukey()], [depth_projection()], [depth_simplicial()],
#'   [depth_spatial()], [depth_mahalanobis()], [outlyingness()].
#' @export
#' @examples
#' depth(iris[1:3, 1:4], iris[, 1:4], method = "spatial")
#' depth(iris[1:3, 1:4], iris[, 1:4], method = "tukey", seed = 1)
depth <- function(x, data = x,
                  method = c("tukey", "projection", "simplicial", "spatial",
                             "mahalanobis"),
                  ...) {
  method <- match.arg(method)
  fun <- depth_function(method)
  fun(x, data, ...)
}

depth_function <- function(method) {
  switch(method,
         tukey = depth_tukey,
         projection = depth_projection,
         simplicial = depth_simplicial,
         spatial = depth_spatial,
         mahalanobis = depth_mahalanobis)
}
