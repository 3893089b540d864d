/*
 * Sets the run's start-up numbers and derives an input line's working values; derive_first must
 * run before derive_second, which divides by the eir it leaves.
 */
#include "spring/state.hpp"

#include <cmath>

namespace quelvint {

SpringState::SpringState() {
    itrace = 0;
    strn = 280.0;
    zero = 0.0;
    half = 0.5;
    pi4 = std::atan2(half, half);
    rad = pi4 / 45.0;
    eps = 1e-10;
    delt = 1e-4;
    maxblf = 333;
    iok = 0;
    dphi = 0.01;
    dxy = 0.01;
    nseg = 64;
    nseg1 = nseg - 1;
    nsrch = 17;
    nblf = 0;
}

void derive_first(SpringState& st) {
    const SpringInput& in = st.in;
    st.rlim = (in.th * st.strn) / 2.0;
    // E*I = em*wi*th^3/12: the cube first, then em*wi, then their product.
    st.eih = (((in.th * in.th) * in.th) * (in.em * in.wi)) / 24.0;
    // The divisor 24 left eih at half of E*I, so doubling restores the full stiffness.
    st.eir = (st.eih * 2.0) * st.rad;
    st.ds = in.fl / st.nseg;
}

void derive_second(SpringState& st) {
    SpringInput& in = st.in;
    // Overwrites degrees with radians, so a second call on the same line would convert twice.
    in.ax = in.ax * st.rad;
    in.fk = (in.fk * st.rad) / st.nseg;
    st.xks = in.xki / st.eir;
    st.yks = in.yki / st.eir;
    st.dks = (in.di / st.eir) / 5.0;
}

}  // namespace quelvint
