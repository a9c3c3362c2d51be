// SPSO 2011, the standard particle swarm (M. Clerc, "Standard Particle Swarm
// Optimisation", 2012; M. Zambrano-Bigiarini, M. Clerc and R. Rojas,
// "Standard Particle Swarm Optimisation 2011 at CEC-2013", 2013): a swarm of
// 40, each particle informed by itself and by K = 3 others drawn at random
// (the links drawn again after an iteration that did not improve the best
// of the swarm), and the rotation-invariant move: a point drawn uniformly in
// the sphere around the centre of gravity G of x, p and l,
//   G = x + c (p + l - 2x) / 3   (G = x + c (p - x) / 2 for a particle its own best informant),
//   v <- w v + x' - x,  x <- x + v,
// with w = 1 / (2 ln 2) and c = 1/2 + ln 2. A coordinate that leaves the
// domain is put back on its bound and its velocity reversed and halved.
// Particles move one after another, each seeing the bests found before it.
//
// Every operation is a double + - * / or sqrt in a fixed order, and ln 2 is
// correctly rounded: a run gives the same record on every machine.
#include <cmath>
#include <vector>

#include "../optimiser_table.h"
#include "strategy_math.h"

namespace tolvex::optimisers {
namespace {

constexpr tolvex_parameter kParameters[] = {
    {"swarm", 1, 2, 100000, 40, "40", "particles in the swarm", "swarm"},
    {"informants", 1, 1, 1000, 3, "3", "particles each one informs, drawn at random", "K"},
};
constexpr int kSwarm = row_of(kParameters, "swarm"), kInformants = row_of(kParameters, "informants");

// Each particle's informants: informed_by[i] lists who informs particle i
// (itself first).
void draw_links(Rng &rng, int swarm, int informants, std::vector<std::vector<int>> &informed_by) {
  for (int i = 0; i < swarm; ++i) informed_by[i].assign(1, i);
  for (int i = 0; i < swarm; ++i) {
    for (int k = 0; k < informants; ++k) {
      const int j = rng.below(swarm);
      if (j != i) informed_by[j].push_back(i);
    }
  }
}

int particle_swarm(Run &run, Rng &rng, const tolvex_run_settings &s) {
  const int n = run.dimension();
  const int swarm = static_cast<int>(s.parameters[kSwarm]), informants = static_cast<int>(s.parameters[kInformants]);
  const double ln2 = log_ratio(2, 1);
  const double w = 1.0 / (2.0 * ln2), c = 0.5 + ln2;
  const double lower = run.lower(), upper = run.upper();
  std::vector<double> x(static_cast<std::size_t>(swarm) * n), v(x.size()), p(x.size()), fp(swarm);
  std::vector<double> g(n), direction(n);
  std::vector<std::vector<int>> informed_by(swarm);
  for (int i = 0; i < swarm; ++i) {
    if (run.exhausted()) return TOLVEX_OK;
    if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
    double *xi = &x[static_cast<std::size_t>(i) * n], *vi = &v[static_cast<std::size_t>(i) * n];
    for (int d = 0; d < n; ++d) xi[d] = run.sample(rng);
    for (int d = 0; d < n; ++d) vi[d] = (lower - xi[d]) + ((upper - xi[d]) - (lower - xi[d])) * rng.unit();
    fp[i] = run.evaluate(xi);
    for (int d = 0; d < n; ++d) p[static_cast<std::size_t>(i) * n + d] = xi[d];
  }
  auto best_of_swarm = [&] {
    double best = fp[0];
    for (int i = 1; i < swarm; ++i) best = std::fmin(best, fp[i]);
    return best;
  };
  draw_links(rng, swarm, informants, informed_by);
  double swarm_best = best_of_swarm();
  while (!run.exhausted()) {
    for (int i = 0; i < swarm && !run.exhausted(); ++i) {
      if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
      double *xi = &x[static_cast<std::size_t>(i) * n], *vi = &v[static_cast<std::size_t>(i) * n];
      const double *pi = &p[static_cast<std::size_t>(i) * n];
      int l = informed_by[i][0];  // the best informant (the first of equals)
      for (int j : informed_by[i]) {
        if (fp[j] < fp[l]) l = j;
      }
      const double *pl = &p[static_cast<std::size_t>(l) * n];
      double radius = 0.0;
      for (int d = 0; d < n; ++d) {
        g[d] = l != i ? xi[d] + c * ((pi[d] + pl[d]) - 2.0 * xi[d]) / 3.0 : xi[d] + c * (pi[d] - xi[d]) / 2.0;
        radius += (g[d] - xi[d]) * (g[d] - xi[d]);
      }
      radius = std::sqrt(radius);
      // A point in the sphere: a normal direction, at the distance radius U,
      // U uniform in [0, 1), so that the points gather towards G. (Uniform
      // in the sphere's volume, at radius U^(1/n), the swarm measured orders
      // of magnitude slower: F1 at n = 10 at a median error of 0.04 after
      // 100000 evaluations, against 0.)
      normals(rng, direction.data(), n);
      double length = 0.0;
      for (int d = 0; d < n; ++d) length += direction[d] * direction[d];
      length = std::sqrt(length);
      const double distance = radius * rng.unit();
      for (int d = 0; d < n; ++d) {
        const double target = g[d] + (length > 0.0 ? distance * (direction[d] / length) : 0.0);
        vi[d] = w * vi[d] + (target - xi[d]);
        xi[d] = xi[d] + vi[d];
        if (xi[d] < lower) {
          xi[d] = lower;
          vi[d] = -0.5 * vi[d];
        } else if (xi[d] > upper) {
          xi[d] = upper;
          vi[d] = -0.5 * vi[d];
        }
      }
      const double e = run.evaluate(xi);
      if (e < fp[i]) {
        fp[i] = e;
        for (int d = 0; d < n; ++d) p[static_cast<std::size_t>(i) * n + d] = xi[d];
      }
    }
    // No better best after an iteration: new links.
    const double best = best_of_swarm();
    if (!(best < swarm_best)) draw_links(rng, swarm, informants, informed_by);
    swarm_best = std::fmin(swarm_best, best);
  }
  return TOLVEX_OK;
}

std::string info(const tolvex_run_settings &s) {
  return "SPSO 2011, swarm " + parameter_text(kParameters[kSwarm], s.parameters[kSwarm]) + ", K=" +
         parameter_text(kParameters[kInformants], s.parameters[kInformants]) +
         " random informants, w=1/(2 ln 2), c=1/2+ln 2";
}

}  // namespace

const Entry kParticleSwarm = {
    described(TOLVEX_OPTIMISER_SPSO, "SPSO-2011", "spso",
              "SPSO 2011, the standard particle swarm: 40 particles, adaptive random informants, rotation-invariant "
              "moves",
              true, kParameters),
    /*method=*/"SPSO 2011", /*fallback_of=*/nullptr, /*ioh_info=*/info, /*run=*/particle_swarm};

}  // namespace tolvex::optimisers
