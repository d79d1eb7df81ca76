// Test harness for the random streams and directions of the package header,
// compiled by the tests with Rcpp::sourceCpp; the tests put the header's
// absolute path in place of the marker below.
// [[Rcpp::depends(RcppEigen, RcppParallel)]]
#include <random>
#include <stdexcept>
#include <string>

#include "@VARNEX_HEADER@"

namespace {

// Replays fixed 32-bit outputs, to reach draws that a real stream gives only
// with negligible probability.
struct ScriptedEngine {
  using result_type = std::uint32_t;
  std::vector<std::uint32_t> outputs;
  std::size_t pos = 0;
  result_type operator()() {
    if (pos == outputs.size()) throw std::out_of_range("scripted stream exhausted");
    return outputs[pos++];
  }
};

ScriptedEngine scripted(const Rcpp::NumericVector& outputs) {
  ScriptedEngine e;
  for (const double o : outputs) e.outputs.push_back(static_cast<std::uint32_t>(o));
  return e;
}

template <class Engine>
Rcpp::List draw_vectors(Engine& stream, int d, int calls) {
  Rcpp::List out(calls);
  for (int c = 0; c < calls; ++c) {
    const Eigen::VectorXd v = varnex::random_unit_vector(d, stream);
    out[c] = Rcpp::NumericVector(v.data(), v.data() + v.size());
  }
  return out;
}

}  // namespace

// The first k outputs of the package's engine and of std::mt19937 for one seed.
// [[Rcpp::export]]
Rcpp::List engine_outputs(double seed, int k) {
  const auto s = static_cast<std::uint32_t>(seed);
  varnex::Mt19937 lazy(s);
  std::mt19937 standard(s);
  Rcpp::NumericVector a(k), b(k);
  for (int i = 0; i < k; ++i) {
    a[i] = lazy();
    b[i] = standard();
  }
  return Rcpp::List::create(Rcpp::Named("lazy") = a, Rcpp::Named("standard") = b);
}

// `calls` directions drawn one after the other from one engine, and the
// engine's next output after them (how far the draws advanced the stream).
// [[Rcpp::export]]
Rcpp::List engine_vectors(double seed, int d, int calls) {
  varnex::Mt19937 stream(static_cast<std::uint32_t>(seed));
  Rcpp::List vectors = draw_vectors(stream, d, calls);
  const double next = stream();
  return Rcpp::List::create(Rcpp::Named("vectors") = vectors, Rcpp::Named("next") = next);
}

// The same from scripted outputs; also reports how many were consumed.
// [[Rcpp::export]]
Rcpp::List scripted_vectors(Rcpp::NumericVector outputs, int d, int calls) {
  ScriptedEngine stream = scripted(outputs);
  Rcpp::List vectors = draw_vectors(stream, d, calls);
  return Rcpp::List::create(Rcpp::Named("vectors") = vectors,
                            Rcpp::Named("used") = static_cast<double>(stream.pos));
}

// [[Rcpp::export]]
double scripted_uniform(Rcpp::NumericVector outputs) {
  ScriptedEngine stream = scripted(outputs);
  return varnex::uniform01(stream);
}

namespace {

varnex::SeedingPath seeding_path(const std::string& name) {
  if (name == "scalar") return varnex::SeedingPath::scalar;
  if (name == "portable") return varnex::SeedingPath::portable;
  if (name == "avx2") return varnex::SeedingPath::avx2;
  if (name == "fastest") return varnex::SeedingPath::fastest;
  throw std::invalid_argument("unknown seeding path");
}

}  // namespace

// Whether a seeding path runs on this machine (else it falls back).
// [[Rcpp::export]]
bool seeding_path_runs(std::string path) {
  return varnex::seeding_path_available(seeding_path(path));
}

// Seeding word 397 of the seeds first, first + 1, ..., first + count - 1
// (mod 2^32) by one path, as doubles.
// [[Rcpp::export]]
Rcpp::NumericVector seeding_words(double first, int count, std::string path) {
  std::vector<std::uint32_t> w(static_cast<std::size_t>(count));
  varnex::seeding_words_m(static_cast<std::uint32_t>(first), count, w.data(),
                          seeding_path(path));
  return Rcpp::NumericVector(w.begin(), w.end());
}

// Chunk streams of a batch with `lanes` starts prepared by `path`: for each
// chunk start, the position (1-based) of the first of `k` outputs that differs
// from std::mt19937 seeded with batch seed + start, or 0 when all agree.
// [[Rcpp::export]]
Rcpp::IntegerVector chunk_stream_mismatch(double batch_seed, int lanes, std::string path,
                                          Rcpp::NumericVector starts, int k) {
  const auto seed = static_cast<std::uint32_t>(batch_seed);
  const varnex::ChunkStreams streams(seed, lanes, seeding_path(path));
  Rcpp::IntegerVector out(starts.size());
  for (R_xlen_t s = 0; s < starts.size(); ++s) {
    const auto begin = static_cast<std::size_t>(starts[s]);
    varnex::Mt19937 mine = streams.stream(begin);
    std::mt19937 standard(seed + static_cast<std::uint32_t>(begin));
    for (int i = 0; i < k; ++i) {
      if (mine() != standard()) {
        out[s] = i + 1;
        break;
      }
    }
  }
  return out;
}

// How many chunk starts a batch prepares under the current back end.
// [[Rcpp::export]]
int chunk_streams_prepared(double batch_seed, int batch_size) {
  return varnex::ChunkStreams(static_cast<std::uint32_t>(batch_seed), batch_size)
      .prepared();
}
