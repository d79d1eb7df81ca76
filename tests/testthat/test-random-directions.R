# The random stream and the unit directions, checked against std::mt19937 and
# against the plain-R reference. The native side is compiled from the source
# tree, so these tests run only from a checkout.

test_that("the plain-R MT19937 reference gives the known 10000th output", {
  expect_identical(mt19937_outputs(5489, 10000)[10000], 4123659995)
})

test_that("the lazily seeded engine yields exactly std::mt19937's outputs", {
  env <- native_directions()
  # 2000 outputs cross three regenerations of the 624-word state.
  for (seed in c(0, 1, 5489, 2^31 - 1, 2^31, 123456789, 2^32 - 1)) {
    out <- env$engine_outputs(seed, 2000L)
    expect_identical(out$lazy, out$standard, label = sprintf("seed %.0f", seed))
  }
  expect_identical(env$engine_outputs(42, 700L)$lazy, mt19937_outputs(42, 700))
})

test_that("a uniform of 1.0 after rounding becomes the largest double below 1", {
  env <- native_directions()
  cases <- list(
    list(out = c(0, 0), u = 0),
    list(out = c(0, 2^31), u = 0.5),
    list(out = c(1, 0), u = 2^-64),
    list(out = c(2^32 - 1, 2^32 - 1), u = 1 - 2^-53),
    list(out = c(2^32 - 1, 2^32 - 2), u = 1 - 2^-32)
  )
  for (case in cases) {
    expect_identical(env$scripted_uniform(case$out), case$u)
    expect_identical(stream_uniform(scripted_stream(case$out)), case$u)
  }
})

test_that("directions match the plain-R reference draw for draw", {
  env <- native_directions()
  # Several directions from one stream: each call starts with an empty pair
  # cache, so an odd d drops the spare value and the next call draws afresh.
  for (d in 1:5) {
    for (seed in c(0, 7, 4294967295)) {
      got <- env$engine_vectors(seed, d, 3L)
      stream <- mt19937_stream(seed, block = 128L)
      want <- lapply(1:3, function(i) ref_random_unit_vector(d, stream))
      label <- sprintf("d = %d, seed %.0f", d, seed)
      expect_identical(got$vectors, want, label = label)
      expect_identical(got$`next`, stream$draw(), label = label)
    }
  }
  # d = 1 gives the sign of the draw, exactly.
  signs <- unlist(lapply(0:40, function(s) env$engine_vectors(s, 1L, 1L)$vectors))
  expect_true(all(signs %in% c(-1, 1)))
  expect_true(any(signs == 1) && any(signs == -1))
})

test_that("polar draws reject s > 1 and s = 0, and a zero norm falls back", {
  env <- native_directions()
  half <- c(0, 2^31)  # uniform 0.5 -> coordinate 0
  low <- c(0, 0)      # uniform 0   -> coordinate -1
  quarter <- c(0, 2^30)  # uniform 0.25 -> coordinate -0.5
  cases <- list(
    # p = q = -1 (s = 2) and p = q = 0 (s = 0) are rejected, four outputs
    # each; then p = -0.5, q = 0 is accepted: v = (q f, p f) -> (0, -1).
    list(out = c(low, low, half, half, quarter, half), d = 2L, used = 12,
         v = c(0, -1)),
    # s = 1 exactly: f = 0, every coordinate 0, norm 0 -> first element 1.
    list(out = c(half, low), d = 2L, used = 4, v = c(1, 0)),
    list(out = c(half, low), d = 1L, used = 4, v = 1),
    list(out = c(half, low, half, low), d = 3L, used = 8, v = c(1, 0, 0))
  )
  for (case in cases) {
    got <- env$scripted_vectors(case$out, case$d, 1L)
    expect_identical(got$used, case$used)
    expect_equal(got$vectors[[1]], case$v, tolerance = 0)
    want <- ref_random_unit_vector(case$d, scripted_stream(case$out))
    expect_identical(got$vectors[[1]], want)
  }
  # A stream that runs dry raises an error, not a read past its end.
  expect_error(env$scripted_vectors(c(half, half), 1L, 1L), "exhausted")
})

test_that("every seeding path gives the words of the plain recurrence", {
  env <- native_directions()
  paths <- Filter(env$seeding_path_runs, c("portable", "avx2", "fastest"))
  # Counts off and on the vector and group widths; first seeds that wrap.
  for (first in c(0, 2^31 - 3, 2^32 - 5, 123456789)) {
    for (count in c(1L, 7L, 33L, 64L, 65L, 255L, 256L)) {
      want <- env$seeding_words(first, count, "scalar")
      for (path in paths) {
        expect_identical(env$seeding_words(first, count, path), want,
                         label = sprintf("%s, first %.0f, count %d", path, first, count))
      }
    }
  }
})

test_that("prepared chunk streams yield exactly std::mt19937's outputs", {
  env <- native_directions()
  paths <- c("scalar", Filter(env$seeding_path_runs, c("portable", "avx2")))
  starts <- 0:299  # beyond the 256 starts a batch can prepare
  for (path in paths) {
    for (seed in c(0, 1, 2^31, 2^32 - 1, 2^32 - 40)) {
      for (lanes in c(1L, 64L, 256L, 1000L)) {
        label <- sprintf("%s, batch seed %.0f, %d lanes", path, seed, lanes)
        expect_identical(env$chunk_stream_mismatch(seed, lanes, path, starts, 24L),
                         integer(length(starts)), label = label)
      }
      # Long chunks cross several regenerations of the state, from prepared
      # and unprepared starts alike.
      long <- c(0, 1, 63, 255, 256, 4000)
      expect_identical(env$chunk_stream_mismatch(seed, 256L, path, long, 2000L),
                       integer(length(long)), label = paste(path, seed, "long"))
    }
  }
})

test_that("a batch prepares a bounded number of chunk starts, none under tinythread", {
  env <- native_directions()
  with_parallel_env("tbb", 2, {
    expect_identical(env$chunk_streams_prepared(1, 64L), 64L)
    expect_identical(env$chunk_streams_prepared(1, 100000L), 256L)
  })
  with_parallel_env("tinythread", 2, {
    expect_identical(env$chunk_streams_prepared(1, 64L), 0L)
  })
})
