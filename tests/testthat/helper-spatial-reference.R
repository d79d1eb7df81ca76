# Plain-R reference of the spatial depth.

# The formula, vectorised over the observations; observations closer than
# 1e-10 to the point are left out.
spatial_reference <- function(x, data) {
  apply(x, 1, function(point) {
    diff <- matrix(point, nrow(data), ncol(data), byrow = TRUE) - data
    dist <- sqrt(rowSums(diff^2))
    keep <- !(dist < 1e-10)
    if (!any(keep)) return(0)
    units <- diff[keep, , drop = FALSE] / dist[keep]
    1 - sqrt(sum(colMeans(units)^2))
  })
}
