// The materials table.  The values are room-temperature handbook values of
// the grades named; a spring's own alloy and temper differ from them by a
// few per cent (the modulus) and by much more (the thermoelastic
// coefficient, which for the constant-modulus alloy is set by its heat
// treatment): for a real instrument, measure or take the maker's sheet.
// Moduli are converted from GPa: 1 GPa = 1e9 / 98066.5 kp/cm^2.
#include <quelvint/physical.hpp>

#include <array>
#include <stdexcept>
#include <string>

namespace quelvint::physical {
namespace {

constexpr double gpa = 1e9 / 98066.5;  // kp/cm^2 per GPa

constexpr std::array<Material, 9> table = {{
    // Patented cold-drawn carbon spring steel (EN 10270-1, and the hardened
    // strip of EN 10132-4, C75S / C100S): E 206 GPa, nu 0.29 and 7.85 g/cm^3
    // from the standard's data annex; thermal expansion 11.5e-6/K, the
    // handbook value for carbon steels at 20-100 C; modulus coefficient
    // -2.4e-4/K, the thermoelastic coefficient of carbon steel (about -2.5 %
    // per 100 K; quelvint.hpp's steel_alpha); strain limit 1/280, the
    // legacy program's (about 740 MPa in bending).
    {"spring_steel", 206.0 * gpa, 0.29, 7.85, -2.4e-4, 11.5e-6, 1.0 / 280.0},
    // Austenitic stainless spring steel, X10CrNi18-8 (1.4310, EN 10151,
    // EN 10270-3): E 185 GPa, nu 0.30, 7.90 g/cm^3 and 16e-6/K from the
    // standards' data annexes; modulus coefficient about -4e-4/K (E falls
    // from 193 GPa at 20 C to about 186 GPa at 100 C in the ASME tables for
    // 18-8 steels); strain limit 1/300 (about 620 MPa).
    {"stainless_spring_steel", 185.0 * gpa, 0.30, 7.90, -4.0e-4, 16.0e-6, 1.0 / 300.0},
    // Constant-modulus alloy, age-hardened Fe-42Ni-5Cr-2.5Ti (UNS N09902):
    // E 186 GPa, nu 0.29, 8.14 g/cm^3 and expansion 8.1e-6/K from the UNS
    // grade's handbook entry; the modulus coefficient is adjustable by the
    // heat treatment to within +-1e-5/K (quelvint.hpp's
    // constant_modulus_alpha); strain limit 1/300.
    {"constant_modulus_alloy", 186.0 * gpa, 0.29, 8.14, 1.0e-5, 8.1e-6, 1.0 / 300.0},
    // Beryllium copper, CuBe2 (CW101C, UNS C17200), age-hardened strip:
    // E 128 GPa, nu 0.30, 8.26 g/cm^3, expansion 17.5e-6/K from the
    // copper-alloy handbook entry for C17200; modulus coefficient about
    // -3.5e-4/K; strain limit 1/180 (about 700 MPa).
    {"beryllium_copper", 128.0 * gpa, 0.30, 8.26, -3.5e-4, 17.5e-6, 1.0 / 180.0},
    // Phosphor bronze, CuSn8 (CW453K, UNS C52100), spring temper: E 115 GPa,
    // nu 0.34, 8.80 g/cm^3, 18.0e-6/K (handbook entry for C52100); modulus
    // coefficient about -4e-4/K; strain limit 1/230 (about 500 MPa).
    {"phosphor_bronze", 115.0 * gpa, 0.34, 8.80, -4.0e-4, 18.0e-6, 1.0 / 230.0},
    // Frame materials (no strain limit: not springs here).  Only their
    // expansion enters a frame; their modulus coefficients are rough values.
    // Aluminium alloy EN AW-6082 T6: E 70 GPa, nu 0.33, 2.70 g/cm^3, 23.4e-6/K (EN 755-2 data annex).
    {"aluminium", 70.0 * gpa, 0.33, 2.70, -5.0e-4, 23.4e-6, 0.0},
    // Brass CuZn39Pb3 (CW614N): E 97 GPa, nu 0.34, 8.47 g/cm^3, 20.9e-6/K (copper-alloy handbook entry).
    {"brass", 97.0 * gpa, 0.34, 8.47, -4.0e-4, 20.9e-6, 0.0},
    // Structural steel S235: E 210 GPa, nu 0.30, 7.85 g/cm^3, 12e-6/K (EN 1993-1-1, 3.2.6).
    {"steel", 210.0 * gpa, 0.30, 7.85, -2.4e-4, 12.0e-6, 0.0},
    // Fe-36Ni low-expansion alloy (UNS K93600): E 141 GPa, nu 0.26, 8.05 g/cm^3, 1.3e-6/K at 20-100 C.
    {"invar", 141.0 * gpa, 0.26, 8.05, 1.0e-4, 1.3e-6, 0.0},
}};

}  // namespace

std::span<const Material> materials() { return table; }

const Material& material(std::string_view name) {
    for (const Material& m : table)
        if (m.name == name) return m;
    std::string known;
    for (const Material& m : table) known += (known.empty() ? "" : ", ") + std::string(m.name);
    throw std::invalid_argument("unknown material \"" + std::string(name) + "\"; the table holds " + known);
}

}  // namespace quelvint::physical
