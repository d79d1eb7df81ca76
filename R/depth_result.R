# Depth results that say how they were made. The values are an ordinary
# double vector (names as the naming rule of depth() gives them); the class
# only adds the provenance: which notion, which engine, whether the values
# are exact, the seed actually used, how many directions or simplices each
# point saw and, for estimates, on which side of the exact value they lie.

#' How a depth result was made
#'
#' Depth results carry their provenance as attributes: the values stay an
#' ordinary numeric vector for arithmetic, indexing, [as.numeric()],
#' [mean()], [sort()], [matrix()] or [data.frame()], and `print()` adds one
#' line saying how they were computed. `provenance()` returns that record
#' as a list.
#'
#' The record holds:
#' * `notion`: the depth notion, as in [depth()];
#' * `engine`: `"exact"` (an exact algorithm), `"refined"` (the best of
#'   shared directions, refined by a local search), `"shared"` (directions
#'   shared by all points) or `"random"` (random directions or simplices per
#'   point);
#' * `exact`: whether the values are exact;
#' * `seed`: the seed actually used, a whole number in \[0, 2^32): the one
#'   given (modulo 2^32), or the one drawn from R's generator when
#'   `seed = NULL`; passed back as `seed`, with the other arguments
#'   unchanged, it gives the same values. `NULL` for exact values;
#' * `draws`: the least and the greatest number of directions (or simplices,
#'   for the simplicial depth) per point, `NULL` for exact values: \eqn{D}
#'   for `"shared"`; for `"refined"` the starting directions, up to those
#'   plus every candidate of the search (a point whose Tukey count falls to
#'   0 stops early); for `"random"` the range the stopping rule allows (the routines
#'   report depths only, so `print()` says "up to");
#' * `side`: for estimates, where they lie with respect to the exact depth:
#'   `"upper"` for the Tukey and the projection depth (every direction tried
#'   gives an upper bound, so the estimate never falls below the exact
#'   value), `"either"` for the simplicial depth (an unbiased estimate);
#'   `NULL` for exact values;
#' * `centre` and `scatter`, for the Mahalanobis depth only: where the centre
#'   and the scatter matrix came from, `"moment"` (the column means, the
#'   sample covariance), `"mcd"` (the MCD estimate) or `"given"` (`mu`,
#'   `sigma`).
#'
#' A subset (`d[i]`, [sort()], [rev()], [head()]) keeps the record, whose
#' seed stays that of the whole call: with directions or simplices drawn per
#' point, row `i` (from 0) of the call drew from `seed + 10000 * i` (see
#' "Reproducibility" in [depth_tukey()]). The result of arithmetic,
#' [Math][base::Math] functions, [median()] or a comparison is a plain vector
#' (a depth times `n` is no longer a depth). [c()] joins results of the same
#' notion, engine and seed into one result whose `draws` span both; results
#' made differently join into a plain vector.
#' `as.data.frame()` gives one column `depth` with the names as row names.
#'
#' The pictures of [depth_contour()] keep the record of the depths they
#' drew. [outlyingness()] gives plain numbers.
#'
#' @param x A depth result.
#' @return A list with the elements `notion`, `engine`, `exact`, `seed`,
#'   `draws` and `side`, and for the Mahalanobis depth `centre` and
#'   `scatter`.
#' @export
#' @examples
#' d <- depth(iris[1:5, 1:4], iris[, 1:4], method = "tukey", seed = 42)
#' d               # the values, then how they were made
#' provenance(d)
#' # without a seed: the one drawn is recorded and repeats the values
#' r <- depth_projection(iris[1:5, 1:4], iris[, 1:4], search = "random")
#' identical(r, depth_projection(iris[1:5, 1:4], iris[, 1:4], search = "random",
#'                               seed = provenance(r)$seed))
#' d[2:3]          # a subset keeps the record
#' d * 150         # arithmetic gives plain numbers
#' as.data.frame(d)
provenance <- function(x) {
  record <- attr(x, "provenance", exact = TRUE)
  if (is.list(record)) {
    return(record)
  }
  if (is.null(attr(x, "notion", exact = TRUE))) {
    abort_varnex("`x` carries no record of how it was computed.", "varnex_error_type")
  }
  fields <- c(provenance_fields, Filter(function(f) !is.null(attr(x, f, exact = TRUE)),
                                        estimate_fields))
  lapply(stats::setNames(fields, fields), function(field) attr(x, field, exact = TRUE))
}

provenance_fields <- c("notion", "engine", "exact", "seed", "draws", "side")

# Where the Mahalanobis depth took its centre and scatter from: "moment",
# "mcd" or "given". Other notions have neither.
estimate_fields <- c("centre", "scatter")

depth_engines <- c("exact", "refined", "shared", "random")

# Classes `values` as a depth result. `engine` is one of depth_engines;
# `seed` is the seed the estimate actually used (NULL for deterministic
# engines); `draws` the numbers of directions or simplices per point (any
# vector of them: only its range is kept). The side of an estimate follows
# from the notion unless given.
new_depth_result <- function(values, notion, engine, seed = NULL, draws = NULL, side = NULL,
                             centre = NULL, scatter = NULL) {
  stopifnot(is.numeric(values), notion %in% depth_methods, engine %in% depth_engines)
  exact <- engine == "exact"
  if (exact) {
    seed <- NULL
    draws <- NULL
    side <- NULL
  } else {
    if (!is.null(draws)) draws <- range(as.double(draws))
    if (is.null(side)) side <- if (notion == "simplicial") "either" else "upper"
  }
  structure(as.double(strip_depth(values)), names = names(values), notion = notion,
            engine = engine, exact = exact, seed = seed, draws = draws, side = side,
            centre = centre, scatter = scatter, class = "varnex_depth")
}

# The same, from a record as provenance() returns it.
depth_result_like <- function(values, p, draws = p$draws) {
  new_depth_result(values, p$notion, p$engine, seed = p$seed, draws = draws, side = p$side,
                   centre = p$centre, scatter = p$scatter)
}

# The plain values of a depth result, with their names.
strip_depth <- function(x) {
  if (!is.object(x)) {
    return(x)
  }
  stats::setNames(as.double(x), names(x))
}

# Whether two results were made the same way, so that their values can be
# joined: everything but the draws agrees.
same_provenance <- function(a, b) {
  keep <- setdiff(provenance_fields, "draws")
  identical(provenance(a)[keep], provenance(b)[keep])
}

# Joins depth results computed in blocks (of query points, or on workers)
# into one, in order, with the draws spanning all blocks. All blocks must
# have been made the same way.
combine_depth_results <- function(parts) {
  parts <- Filter(Negate(is.null), parts)
  if (length(parts) == 0L) {
    return(NULL)
  }
  first <- parts[[1L]]
  made_alike <- vapply(parts, function(p) {
    inherits(p, "varnex_depth") && same_provenance(first, p)
  }, logical(1L))
  if (!all(made_alike)) {
    abort_varnex("Depth results computed in different ways cannot be combined.",
                 "varnex_error_argument")
  }
  values <- unlist(lapply(parts, strip_depth))
  draws <- unlist(lapply(parts, attr, "draws", exact = TRUE))
  depth_result_like(values, provenance(first), draws = draws)
}

#' @export
`[.varnex_depth` <- function(x, i) {
  depth_result_like(strip_depth(x)[i], provenance(x))
}

# Values written into a result keep its record only when they were made the
# same way; anything else leaves plain values.
#' @export
`[<-.varnex_depth` <- function(x, i, value) {
  keep <- inherits(value, "varnex_depth") && same_provenance(x, value)
  p <- provenance(x)
  values <- strip_depth(x)
  values[i] <- strip_depth(value)
  if (!keep) {
    return(values)
  }
  depth_result_like(values, p, draws = c(p$draws, attr(value, "draws", exact = TRUE)))
}

#' @rawNamespace S3method(stats::median, varnex_depth)
median.varnex_depth <- function(x, na.rm = FALSE, ...) { # nolint: object_name_linter. S3 method.
  stats::median(strip_depth(x), na.rm = na.rm, ...)
}

#' @export
c.varnex_depth <- function(...) {
  parts <- list(...)
  joinable <- all(vapply(parts, function(p) {
    inherits(p, "varnex_depth") && same_provenance(parts[[1L]], p)
  }, logical(1L)))
  if (joinable) {
    return(combine_depth_results(parts))
  }
  do.call(c, lapply(parts, strip_depth))
}

#' @export
Ops.varnex_depth <- function(e1, e2) {
  if (missing(e2)) {
    return(get(.Generic)(strip_depth(e1)))
  }
  get(.Generic)(strip_depth(e1), strip_depth(e2))
}

#' @export
Math.varnex_depth <- function(x, ...) {
  get(.Generic)(strip_depth(x), ...)
}

# A median is a location, not a depth, but arithmetic on it likewise gives
# plain numbers.
#' @export
Ops.varnex_median <- Ops.varnex_depth

#' @export
Math.varnex_median <- Math.varnex_depth

#' @export
format.varnex_depth <- function(x, ...) {
  format(strip_depth(x), ...)
}

#' @export
print.varnex_depth <- function(x, ...) {
  print(strip_depth(x), ...)
  cat(provenance_line(x), "\n", sep = "")
  invisible(x)
}

#' @export
as.data.frame.varnex_depth <- function(x,
                                       row.names = NULL, # nolint: object_name_linter. S3 method.
                                       optional = FALSE, ..., nm = "depth") {
  as.data.frame(strip_depth(x), row.names = row.names, optional = optional, ..., nm = nm)
}

#' @export
summary.varnex_depth <- function(object, ...) {
  structure(summary(strip_depth(object), ...), provenance = provenance_line(object),
            class = c("varnex_depth_summary", "summaryDefault", "table"))
}

#' @export
print.varnex_depth_summary <- function(x, ...) {
  line <- attr(x, "provenance")
  attr(x, "provenance") <- NULL
  class(x) <- setdiff(class(x), "varnex_depth_summary")
  print(x, ...)
  cat(line, "\n", sep = "")
  invisible(x)
}

draw_unit <- function(notion) if (notion == "simplicial") "simplices" else "directions"

engine_phrase <- function(engine, notion) {
  switch(engine,
         exact = "exact",
         refined = "refined search",
         shared = "shared directions",
         random = paste("random", draw_unit(notion)))
}

# One line of provenance, e.g. "# Tukey depth, estimate (random directions,
# upper bound), seed 42, up to 32000 directions per point (at least 3072)".
provenance_line <- function(x) provenance_text(provenance(x))

provenance_text <- function(p) {
  head <- paste(method_label(p$notion), "depth")
  if (isTRUE(p$exact)) {
    return(paste0("# ", head, ", exact", estimate_phrase(p)))
  }
  unit <- draw_unit(p$notion)
  how <- engine_phrase(p$engine, p$notion)
  side <- switch(p$side, upper = "upper bound", either = "unbiased, either side", p$side)
  parts <- paste0(head, ", estimate (", how, ", ", side, ")")
  if (!is.null(p$seed)) {
    parts <- paste0(parts, ", seed ", format(p$seed, scientific = FALSE))
  }
  if (!is.null(p$draws)) {
    span <- unique(format(p$draws, scientific = FALSE, trim = TRUE))
    count <- if (length(span) == 1L) {
      paste(span, unit, "per point")
    } else if (p$engine == "random") {
      # The native routines report depths only: the range is what the
      # stopping rule allows, not what each point used.
      sprintf("up to %s %s per point (at least %s)", span[2L], unit, span[1L])
    } else {
      paste(paste(span, collapse = "-"), unit, "per point")
    }
    parts <- paste0(parts, ", ", count)
  }
  paste0("# ", parts)
}

# " (MCD centre and scatter)" and the like for the Mahalanobis depth, ""
# for the other notions.
estimate_phrase <- function(p) {
  if (is.null(p$centre) || is.null(p$scatter)) {
    return("")
  }
  source <- c(moment = "sample", mcd = "MCD", given = "given")
  centre <- if (p$centre == "moment") "sample mean" else paste(source[[p$centre]], "centre")
  scatter <- if (p$scatter == "moment") {
    "sample covariance"
  } else {
    paste(source[[p$scatter]], "scatter")
  }
  what <- if (!identical(p$centre, p$scatter)) {
    paste0(centre, ", ", scatter)
  } else if (p$centre == "moment") {
    "sample mean and covariance"
  } else {
    paste(source[[p$centre]], "centre and scatter")
  }
  paste0(" (", what, ")")
}
