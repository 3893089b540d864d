// Units as the page writes them.  The server names each unit as the
// library's tables do ("kp/cm^2", "um", "mdeg"); this is the one table of
// how the page shows them, and of the conversions it makes.

const SHOWN = {
  degrees: "°", "kp/cm^2": "kp/cm²", "kp*cm": "kp·cm", "kp*cm/rad": "kp·cm/rad", "g/cm^3": "g/cm³",
  "kg*cm^2": "kg·cm²", "cm/s^2": "cm/s²", um: "µm", mdeg: "mdeg",
};

// A unit as shown; "" for a ratio ("1"), which shows none.
export const unitShown = (unit) => (unit === "1" ? "" : SHOWN[unit] || unit || "");

// The page's conversions, each named for what it turns into what.  The
// drift is shown in mm/K wherever it is (the workshop's unit, in which the
// server answers the readouts and the physical model's temperature); the
// evaluation's is in cm/K, the library's length.
export const MM_PER_CM = 10;
export const G_PER_KP = 1000;
export const PERCENT_PER_ONE = 100;
