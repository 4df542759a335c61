// The entry point of the check windows library, which the program loads at the first check.

#include "results/linked_check_windows.h"

extern "C" Q_DECL_EXPORT const nomispot::CheckWindows* nomispot_check_windows() {
    return &nomispot::linkedCheckWindows();
}
