# The values of a depth result with their names, without the record of how
# they were made: what tests compare with plain numbers. Anything else is
# returned as it is.
depth_values <- function(d) {
  if (!inherits(d, "varnex_depth")) {
    return(d)
  }
  stats::setNames(as.double(d), names(d))
}

# The same without the names, as unname() gives them for plain values.
unname_depth <- function(d) unname(depth_values(d))
