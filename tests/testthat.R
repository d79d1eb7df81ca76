library(testthat)
library(varnex)

test_check("varnex")
