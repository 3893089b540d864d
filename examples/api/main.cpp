// Evaluates the suspension of examples/leaf.in through the library and
// prints the figures of the report's final block to nine digits.
#include <quelvint/quelvint.hpp>

#include <cstdio>

int main() {
    quelvint::Suspension s;
    s.xu = -1.8, s.yu = -0.6, s.wu = 30.0;     // first clamp: cm, cm, degrees
    s.xo = 7.625, s.yo = -0.71, s.wo = -30.0;  // second clamp
    s.fl = 10.0, s.ax = 45.0, s.fk = 64.0;     // length, axis, unloaded turning
    s.wi = 2.5, s.th = 0.05, s.em = 2.1e6;     // cm, cm, kp/cm^2
    s.xki = -0.01, s.yki = 0.0, s.di = 11.84;  // where the clamp-force solves start
    const quelvint::Evaluation e = quelvint::evaluate(s);
    if (!e.converged()) {
        std::puts("the clamp-force solve failed");
        return 1;
    }
    std::printf("fr^2 = %.9g 1/s^2\nnlin1 = %.9g 1/(s^2 cm)\n", e.fr2, e.nlin1);
    std::printf("rmin = %.9g cm\nrlim = %.9g cm\nmass = %.9g kp\n", e.rmin, e.rlim, e.mass);
    std::printf("xfrc = %.9g kp\nyfrc = %.9g kp\ntorq = %.9g kp cm\n", e.xfrc, e.yfrc, e.torq);
    if (const auto t = e.period()) std::printf("period = %.4g s\n", *t);
}
