// The design files that quelvint-design carries out are read and written by
// the design-file library, which the explorer's page shares.
#pragma once

#include "designfile/design_file.hpp"
