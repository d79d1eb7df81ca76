# varnex demo: depths of the four measurements of R's iris data.
library(varnex)

x <- iris[, 1:4]
rownames(x) <- sprintf("%s-%d", iris$Species, seq_len(nrow(iris)))

set.seed(2024)
depths <- data.frame(
  mahalanobis = depth_mahalanobis(x),
  spatial = depth_spatial(x),
  tukey = depth_tukey(x),
  projection = depth_projection(x),
  simplicial = depth_simplicial(x)
)
depths$outlyingness <- outlyingness(depths$mahalanobis)

ord <- order(depths$mahalanobis, decreasing = TRUE)
cat("Deepest rows of iris (by Mahalanobis depth):\n")
print(round(depths[head(ord, 5), ], 4))
cat("\nMost outlying rows of iris (by Mahalanobis depth):\n")
print(round(depths[tail(ord, 5), ], 4))
