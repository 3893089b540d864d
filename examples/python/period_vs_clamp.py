"""The free period and the strain margin of the example spring (examples/leaf.in)
as its first clamp moves along x, at 1 um steps: one sweep on every core.

    python3 examples/python/period_vs_clamp.py [OUT.png]

Towards the astatic position the period grows without bound; past it fr^2 is
negative and the boom tips over.  The strain margin rmin/rlim stays below 1:
at 0.5 mm this spring bends tighter than the permitted strain of 1/280.
"""

import sys

import matplotlib.pyplot as plt
import numpy as np

import quelvint

out = sys.argv[1] if len(sys.argv) > 1 else "period_vs_clamp.png"
example = quelvint.Suspension(xu=-1.8, yu=-0.6, wu=30.0, xo=7.625, yo=-0.71, wo=-30.0, fl=10.0, ax=45.0,
                              fk=64.0, wi=2.5, th=0.05, em=2.1e6, xki=-0.01, yki=0.0, di=11.84)
xu = np.linspace(-1.95, -1.65, 3001)
res = quelvint.sweep(example, xu=xu)
stable = res["converged"] & (res["fr2"] > 0)

fig, period_axis = plt.subplots(figsize=(8, 4.5), layout="constrained")
period_axis.semilogy(xu[stable], res["period"][stable], color="tab:blue")
period_axis.set_xlabel("xu, x of the first clamp (cm); yu = -0.6 cm")
period_axis.set_ylabel("free period (s)", color="tab:blue")
period_axis.axvspan(xu[0], xu[stable][0], color="0.9")
period_axis.text(xu[0] + 0.003, 0.5, "fr$^2$ < 0:\nunstable", va="center")
period_axis.axhspan(10.0, 20.0, color="tab:blue", alpha=0.1)
# fr^2 rises steadily with xu here: the 10-20 s window, between the grid's points.
window = np.interp([1 / 20.0**2, 1 / 10.0**2], res["fr2"][stable], xu[stable])
period_axis.text(-1.93, 14.0, f"10-20 s: {(window[1] - window[0]) * 1e4:.1f} um of xu", va="center")
period_axis.axvline(example.xu, color="0.5", linestyle=":")
period_axis.annotate("examples/leaf.in", (example.xu, 4), xytext=(6, 0), textcoords="offset points")

margin_axis = period_axis.twinx()
margin_axis.plot(xu[res["converged"]], res["strain_margin"][res["converged"]], color="tab:red")
margin_axis.axhline(1.0, color="tab:red", linestyle="--", linewidth=0.8)
margin_axis.set_ylim(0.0, 1.2)
margin_axis.set_ylabel("strain margin rmin/rlim (below 1: overstrained)", color="tab:red")
period_axis.set_title("The example spring: period and strain margin against the first clamp")
fig.savefig(out, dpi=100)
print(f"{out}: {stable.sum()} stable points of {xu.size}, longest period {np.nanmax(res['period']):.1f} s")
