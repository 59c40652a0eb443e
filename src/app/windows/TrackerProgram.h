// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace torvash {

/**
 * The program's tracker window on the user's history, made the first time it is asked for and again
 * after it has been closed. Apart from the main window's file: the two windows' descriptions are never
 * included together.
 */
class TrackerProgram
{
public:
    /** `closed` is called as the window closes (the tracker alone ends the program there). */
    TrackerProgram(Text siteRoot, std::function<void()> closed = {});
    ~TrackerProgram();
    TrackerProgram(const TrackerProgram&) = delete;
    TrackerProgram& operator=(const TrackerProgram&) = delete;

    /** Shows the window, made when it is not open, in front; false when it cannot be made. */
    bool open(int showCommand = SW_SHOWNORMAL);
    /** Opens the window with the keyword and seller (GBK) tracked and selected. */
    void track(const Text& keyword, const Text& seller);
    /** The window's keys (Tab among its controls); true when the message was used up. */
    bool translateWindowKeys(MSG& message);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace torvash
