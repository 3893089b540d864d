"""The example spring (examples/leaf.in) designed for a free period of 15 s
holding 3 kp: the design, its tolerances and its thermal drift, and a
picture of the designed spring at the central and the outermost boom angles.

    python3 examples/python/design_15s.py [OUT.png]
"""

import sys

import quelvint

start = quelvint.Suspension(xu=-1.8, yu=-0.6, wu=30.0, xo=7.625, yo=-0.71, wo=-30.0, fl=10.0, ax=45.0,
                            fk=64.0, wi=2.5, th=0.05, em=2.1e6, xki=-0.01, yki=0.0, di=11.84)
r = quelvint.design(start, mass_kp=3.0, period_s=15.0)
e = r.evaluation
print(f"{r.stop} after {r.rounds} rounds ({r.evaluations} evaluations):\n  {r.design!r}")
if not r.succeeded:
    sys.exit(1)
print(f"period {e.period:.3f} s, mass {e.mass:.4f} kp, strain margin {r.strain_margin:.3f}"
      + (" (overstrained)" if r.overstrained else ""))
print("each of these within this much keeps the period within 10 % (th and em do not move it):")
for p in quelvint.sensitivities(r.design).parameters:
    if p.resolved:
        angle = p.name in ("wu", "wo", "ax", "fk")
        print(f"  {p.name:>8} +-{p.tolerance:.3g} degrees" if angle else f"  {p.name:>8} +-{p.tolerance * 1e4:.3g} um")
print(f"drift {e.drift_per_kelvin():.3g} cm/K for steel, "
      f"{e.drift_per_kelvin(quelvint.constant_modulus_alpha):.3g} cm/K for a constant-modulus alloy")

import matplotlib.pyplot as plt  # noqa: E402  (the picture only)

fig, ax = plt.subplots(figsize=(9, 3), layout="constrained")
for index, style in ((0, ":"), (2, "-"), (4, "--")):
    line = quelvint.bending_line(r.design, e, index)
    ax.plot(line.x, line.y, style, color="tab:blue", label=f"spring, boom at {quelvint.boom_angles[index]:+.2f} rad")
ax.plot([0, r.design.mass_arm], [0, 0], color="0.3", linewidth=3, label="boom")
ax.plot([0, r.design.mass_arm], [0, 0], "o", color="0.3")  # hinge and mass
ax.plot([r.design.xu, r.design.xo], [r.design.yu, r.design.yo], "s", color="tab:red", label="clamps")
ax.set_aspect("equal")
ax.set_xlabel("x (cm from the hinge)")
ax.set_ylabel("y (cm)")
ax.set_title(f"{e.period:.1f} s, {e.mass:.2f} kp: th = {r.design.th * 10:.4f} mm")
ax.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0))
fig.savefig(sys.argv[1] if len(sys.argv) > 1 else "design_15s.png", dpi=100)
