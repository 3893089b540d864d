/*
 * Lays out the report by pairing fixed Fortran-style formats with lists of values. The
 * introduction comes once per run; then each line gets its head, its search passes if it had a
 * search, and its final block. The functions write only to the printer they are given, so run()
 * can have heads and searches laid out into strings by its workers and put them out later in line
 * order. In each call the values must match the format's fields in number and order.
 */
#include "driver/report.hpp"

#include "driver/input.hpp"

namespace quelvint::legacy {

void write_introduction(fieldio::Printer& out) {
    static const fieldio::Format intro(
        "(' This program computes the mechanical characteristics'/' of a leaf-spring suspension and searches for "
        "a spring'/' geometry with a long and constant free period.'//' Files:     leaf.in ==> quelvint ==> "
        "leaf.out'/)");
    static const fieldio::Format options(
        "(' Program option controlled by the first input parameter:'    /' iopt = 0, all done'    /'      = 1, "
        "compute properties of given spring geometry'    /'      = 2, find astatic geometry with constant "
        "frequency'    /'      = 3, find same with circular spring (xo,yo ignored)')");
    out.both(intro);
    out.both(options);
}

void write_line_head(fieldio::Printer& out, int iopt, const Suspension& in) {
    // Workers may enter this function at the same time; the language guarantees that each local
    // static is still initialised exactly once.
    static const fieldio::Format option_line("(' Option in effect: iopt=',i1)");
    // The fifteen values fill two rows: eight from xu to ax, then fk, wi and th, em, and xki, yki
    // and di. em has 16 columns because f8.3 ends at 9999.999, and a modulus of 2000000.000 needs
    // eleven characters.
    static const fieldio::Format echo(
        "(/' Parameters read from file leaf.in:'//'       xu      yu      wu      xo      yo      wo      fl      "
        "ax'/ 1x,8f8.3//'       fk      wi      th              em     xki     yki      di'/ "
        "1x,3f8.3,f16.3,3f8.3/)");
    static const fieldio::Format arc_notice(
        "(' The spring is assumed to be a circular arc with the' /' convex side upward. Input parameters xo, yo, "
        "and wo are ignored'/' and replaced by values calculated from the spring geometry.'/' The same applies to "
        "xki, yki, and di.'/)");
    // The width is printed as read. A thickness of 0.02 becomes 0.20 mm, and a modulus of 2000000
    // becomes 20000 kp/mm**2.
    static const fieldio::Format spring_line(
        "(' spring: width ',f5.1,' cm, thickness ',f5.2,' mm, emodul ',f7.0,' kp/mm**2'/)");

    out.both(option_line, {iopt});
    out.both(echo, {in.xu, in.yu, in.wu, in.xo, in.yo, in.wo, in.fl, in.ax, in.fk, in.wi, in.th, in.em, in.xki, in.yki,
                    in.di});
    // The input error message prints this same text, so a change of wording shows in both places.
    out.both(parameter_help());
    if (iopt == 3) out.both(arc_notice);
    // Thickness in mm and modulus in kp/mm^2, for this line only.
    out.both(spring_line, {in.wi, in.th * 10.0, in.em / 100.0});
}

void write_search(fieldio::Printer& out, const SearchResult& search) {
    static const fieldio::Format line("(' xu=',f7.3,'    yu=',f7.3,'    fr^2=',f10.6,'    nlin=',f10.6)");
    out.both_text("Iterative search:");
    // One row for each pass, in the order made; a search without passes would leave the heading
    // alone.
    for (const SearchPass& p : search.passes) out.both(line, {p.xu, p.yu, p.fr2, p.nlin});
}

void write_final(fieldio::Printer& out, const LineReport& line) {
    static const fieldio::Format heading(
        "(/' Final spring geometry. Units are cm, kp, kg. Mass is at 5 cm from hinge.'/)");
    static const fieldio::Format line_a("('      xu=',f7.3,'         yu=',f7.3,'         wu=',f7.3)");
    static const fieldio::Format line_b("('      xo=',f7.3,'         yo=',f7.3,'         wo=',f7.3)");
    static const fieldio::Format line_c("('    fr^2=',f7.3,'      nlin1=',f7.3,'      nlin2=',f7.3)");
    // The slash after rlim starts a second row, so one call with six values fills both. The two
    // masses are printed side by side for the reader to compare; nothing here tests whether they
    // agree.
    static const fieldio::Format line_d(
        "('    rmax=',f7.3,'       rmin=',f7.3,'       rlim=',f7.3/       '    mass=',f7.3,'  =?=  mass=',f7.3,'    "
        "masslim=',f7.3)");
    static const fieldio::Format line_e("('    xfrc=',f7.3,'       yfrc=',f7.3,'       torq=',f7.3)");
    static const fieldio::Format line_f(
        "(/' Explanation of symbols: xu, yu, wu, xo, yo, wo as above.'/' fr^2, nlin1, nlin2: squared frequency and "
        "its first two'/' derivatives with respect to the mass position (length unit = cm)' /' rmax, rmin: max. and "
        "min. radius of curvature of the spring' /' rlim: min. radius of curv. permitted by max. strain 1/',f4.0/' "
        "mass: weight of the mass in kp, calculated in two different ways'/' masslim: weight with a spring of same "
        "width but maximum thickness'/' xfrc, yfrc, torq: force and torque in both clamps (kp and kp*cm)')");
    static const fieldio::Format line_g(
        "(/' Routine BLF was called ',i6,' times.'/' Use xfrc, yfrc, torq as initial values xki, yki, di.'//' "
        "============================================================='/)");

    // The evaluation must belong to this final geometry. For a search, run() copies both from the
    // search result before it calls this function. xu, yu and wu are taken from the geometry, but
    // xo, yo and wo from the evaluation.
    const Suspension& g = line.final;
    const Evaluation& e = line.evaluation;
    out.both(heading);
    out.both(line_a, {g.xu, g.yu, g.wu});
    out.both(line_b, {e.xo, e.yo, e.wo});
    out.both(line_c, {e.fr2, e.nlin1, e.nlin2});
    out.both(line_d, {e.rmax, e.rmin, e.rlim, e.mass, e.mass_energy, e.masslim});
    out.both(line_e, {e.xfrc, e.yfrc, e.torq});
    out.both(line_f, {strain_reciprocal});
    // This is the running total of the whole run, not the line's own count, so the caller must
    // have added this line's calls already. Lines with 100 and 250 calls print 100 and then 350.
    out.both(line_g, {line.blf_total});
}

}  // namespace quelvint::legacy
