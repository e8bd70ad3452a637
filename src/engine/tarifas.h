// The daily window in which a restaurant sells at its special prices (an evening or night
// surcharge, a happy hour), as the till's options set it: a start and an end time of day.
#pragma once

#include "platform/date_time.h"

// Whether `ahora` falls in the window from `horaInicial` to `horaFinal`. Only their times of
// day count, placed on the day of `ahora`; a window whose end comes before its start runs
// across midnight. The start instant belongs to the window, the end instant does not, so equal
// start and end never apply. Compared to the millisecond.
bool EnHorarioEspecial(TDateTime horaInicial, TDateTime horaFinal, TDateTime ahora);
