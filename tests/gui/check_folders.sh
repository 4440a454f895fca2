#!/bin/sh
# The front end's include graph: the plot and operator windows (gui/plotwin)
# and the control windows (gui/controls) include the shell's headers and
# never each other's, and no shell header includes a window folder's, so
# what the two window folders share is declared in gui/shell.
set -u
gui="${KVX_SOURCE_DIR:?}/gui"
status=0
refuse() {  # files pattern what
    if grep -Hn "$2" $1; then
        echo "$3"
        status=1
    fi
}
refuse "$gui/plotwin/*.h $gui/plotwin/*.cpp" '#include "gui/controls/' "gui/plotwin includes gui/controls"
refuse "$gui/controls/*.h $gui/controls/*.cpp" '#include "gui/plotwin/' "gui/controls includes gui/plotwin"
refuse "$gui/shell/*.h" '#include "gui/\(plotwin\|controls\)/' "a gui/shell header includes a window folder's header"
# Every front-end include names one of the three folders.
refuse "$gui/*/*.h $gui/*/*.cpp" '#include "gui/[a-z0-9_]*\.h"' "an include outside the three folders"
[ $status -eq 0 ] && echo "front-end folders: include graph as laid out"
exit $status
