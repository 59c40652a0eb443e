// SPDX-License-Identifier: MIT
// The entry the program looks up when it needs Qt's text conversions.
#include "console/qt/QtConsoleText.h"

extern "C" __attribute__((visibility("default"))) const torvash::ConsoleText* torvash_qt_console_text()
{
    static const torvash::QtConsoleText text;
    return &text;
}
