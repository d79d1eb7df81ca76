// Test harness for the random streams and directions of the package header,
// compiled by the tests with Rcpp::sourceCpp; the tests put the header's
// absolute path in place of the marker below.
// [[Rcpp::depends(RcppEigen, RcppParallel)]]
#include <random>
#include <stdexcept>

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
