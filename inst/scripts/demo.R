# varnex demo: the five depths of R's iris measurements, and a picture of the
# Tukey depth of the Old Faithful eruptions.
library(varnex)

x <- iris[, 1:4]
rownames(x) <- sprintf("%s-%d", iris$Species, seq_len(nrow(iris)))

set.seed(2024) # the Monte Carlo depths draw their seeds from R's generator
started <- proc.time()[["elapsed"]]
depths <- data.frame(
  tukey = depth_tukey(x),
  projection = depth_projection(x),
  simplicial = depth_simplicial(x),
  spatial = depth_spatial(x),
  mahalanobis = depth_mahalanobis(x)
)
seconds <- proc.time()[["elapsed"]] - started
depths$outlyingness <- outlyingness(depths$projection)

# Rank the rows by their mean rank over the five depths.
mean_rank <- rowMeans(sapply(depths[1:5], rank))
ord <- order(mean_rank, decreasing = TRUE)
cat(sprintf("Five depths of the %d rows of iris (4 measurements) in %.1f s.\n",
            nrow(x), seconds))
cat("Outlyingness is that of the projection depth, 1/D - 1.\n\n")
cat("Deepest rows (highest mean rank over the five depths):\n")
print(round(depths[head(ord, 5), ], 4))
cat("\nMost outlying rows (lowest mean rank over the five depths):\n")
print(round(depths[rev(tail(ord, 5)), ], 4))

out_dir <- file.path(getwd(), "demo-output")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
png_file <- file.path(out_dir, "contour.png")
grDevices::png(png_file, width = 800, height = 650, res = 110)
started <- proc.time()[["elapsed"]]
contour <- depth_contour(faithful, method = "tukey", grid = 40, seed = 1,
                         main = "Tukey depth of the Old Faithful eruptions")
seconds <- proc.time()[["elapsed"]] - started
invisible(grDevices::dev.off())
cat(sprintf(paste0("\nContour plot of the Tukey depth of `faithful` (%d x %d grid, %.1f s) ",
                   "written to:\n%s\n"),
            length(contour$x), length(contour$y), seconds, normalizePath(png_file)))
